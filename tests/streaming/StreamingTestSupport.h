#pragma once

#include "archive/IndexEntry.h"
#include "archive/IndexReader.h"
#include "events/EventType.h"
#include "streaming/StreamingTimings.h"

#include "ErrorCapture.h"
#include "EventRecordEncoder.h"
#include "RecordingWriter.h"

#include <QByteArray>

#include <vector>

// Short intervals, so that retries and stalls end within a test's patience.
inline StreamingTimings testTimings() {
    StreamingTimings timings;
    timings.retryIntervalMs = 150;
    timings.transferTimeoutMs = 1500;
    return timings;
}

// Bytes that differ with their position and the seed, so misplaced bytes show.
inline QByteArray patternBytes(int length, int seed) {
    QByteArray bytes(length, '\0');
    for (int i = 0; i < length; ++i) {
        bytes[i] = static_cast<char>((i * 31 + seed * 17 + i / 253) & 0xFF);
    }
    return bytes;
}

// A recording with every kind of media reference: a logo, slides, shared-screen frames and
// updates of several blocks, annotation images and shapes, over index events and an audio
// stream; about 170 KB of media, so the download takes many batches.
inline RecordingWriter mixedRecording() {
    RecordingWriter writer;
    using E = EventRecordEncoder;
    const unsigned logo = writer.addMedia(patternBytes(3000, 1));
    writer.addEvent(0.0, EventType::CONFERENCE_INFO,
                    E::conferenceInfo(0, 1, logo, 3000, "Ada", "Lovelace", "i", "b2", "b1"));
    writer.addEvent(0.0, EventType::CONTENT_ALLOCATE, E::contentAllocate(1, 1));
    writer.addEvent(0.5, EventType::SLIDE_DECK, E::slideDeck(7, 12, "Deck", "Sub", {"One", "Two"}));
    writer.addEvent(0.5, EventType::AUDIO_STREAM,
                    E::audioStream(0, 60, 0, 0, "http://127.0.0.1:9/clip.wma"));
    writer.addEvent(0.5, EventType::CONTENT_SHOW, E::contentShow(1));
    double time = 1.0;
    for (int i = 0; i < 12; ++i, time += 1.0) {
        const unsigned slide = writer.addMedia(patternBytes(6000 + i * 100, 10 + i));
        writer.addEvent(time, EventType::SLIDE_IMAGE,
                        E::slideImage(7, static_cast<quint16>(i), 1, slide, 6000 + i * 100));
        writer.addEvent(time, EventType::SLIDE_SHOW, E::slideShow(1, 7, static_cast<quint16>(i)));
        const unsigned frame = writer.addMedia(patternBytes(2500, 40 + i));
        writer.addEvent(time + 0.25, EventType::APPSHARE_FRAME,
                        E::appShareFrame(2, 1, frame, 2500));
        QByteArray rects;
        for (int block = 0; block < 3; ++block) {
            const unsigned at = writer.addMedia(patternBytes(300 + block, 70 + i * 3 + block));
            rects += E::updateRectangle(1, 10, 10, at, 300 + block);
        }
        writer.addEvent(time + 0.5, EventType::APPSHARE_UPDATE, E::appShareUpdate(2, 3, rects));
        const unsigned shape = writer.addMedia(patternBytes(120, 90 + i));
        writer.addEvent(time + 0.5, EventType::ANNOTATION_SHAPE,
                        E::annotationShape(1, static_cast<quint16>(i), 0, 1, 0, 0, 10, 10, 1,
                                           Qt::red, Qt::blue, shape, 120));
    }
    const unsigned image = writer.addMedia(patternBytes(900, 99));
    writer.addEvent(time, EventType::ANNOTATION_IMAGE,
                    E::annotationImage(1, 50, 0, 1, 0, 0, 8, 8, image, 900));
    writer.addEvent(time + 1.0, EventType::CONTENT_SHOW, E::contentShow(1));
    writer.addEvent(time + 1.5, EventType::SLIDES_10);
    return writer;
}

// The index a recording's writer made, as the archive reads it.
inline std::vector<IndexEntry> indexOf(const RecordingWriter& writer) {
    const QByteArray index = writer.indexBytes();
    IndexReader reader;
    std::vector<IndexEntry> entries;
    for (qsizetype at = 0; at + 8 <= index.size(); at += 8) {
        entries.push_back(
            reader.next(reinterpret_cast<const unsigned char*>(index.constData()) + at));
    }
    return entries;
}
