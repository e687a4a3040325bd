/*
 * Makes two tone clips with external encoders and a recording that plays them in turn. writeClips
 * must run first, because writeRecording reads the clip files back and stores their bytes as
 * media.
 */
#include "ToneClipRecording.h"

#include "AudioClipMaker.h"
#include "EventRecordEncoder.h"
#include "RecordingWriter.h"
#include "events/EventType.h"

#include <QFile>

namespace {

QByteArray readClip(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

bool ToneClipRecording::writeClips(const QString& windowsMedia, const QString& realMedia) const {
    return AudioClipMaker::toneWma(windowsMedia, windowsMediaSeconds) &&
           AudioClipMaker::make(realMedia,
                                QStringLiteral("sine=frequency=1000:sample_rate=8000:duration=%1")
                                    .arg(realMediaSeconds),
                                "real_144", "rm", 8000);
}

bool ToneClipRecording::writeRecording(const QString& windowsMedia, const QString& realMedia,
                                       const QString& path) const {
    RecordingWriter writer;
    // An unreadable clip gives empty media, and the recording is still written with a zero-length
    // clip.
    const QByteArray first = readClip(windowsMedia);
    const QByteArray second = readClip(realMedia);
    const unsigned firstOffset = writer.addMedia(first);
    const unsigned secondOffset = writer.addMedia(second);
    // Durations are cast to quint32, so fractional seconds are cut off.
    writer.addEvent(0.0, EventType::AUDIO_STREAM,
                    EventRecordEncoder::audioStream(0, quint32(switchSeconds), firstOffset,
                                                    quint32(first.size()), ""));
    // With the defaults, this adds 20 events from 60 to 1200, each 960 ticks apart, within the
    // 1023-tick limit. The exact comparison below needs time to land on switchSeconds; 600 is
    // reached on the tenth step.
    for (double time = eventSpacing; time <= recordingSeconds; time += eventSpacing) {
        if (time == switchSeconds) {
            // The second clip's event comes before that moment's slides event, at a delta of 0
            // ticks.
            writer.addEvent(
                switchSeconds, EventType::AUDIO_STREAM,
                EventRecordEncoder::audioStream(1, quint32(recordingSeconds - switchSeconds),
                                                secondOffset, quint32(second.size()), ""));
        }
        writer.addEvent(time, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    }
    return writer.writeTo(path);
}
