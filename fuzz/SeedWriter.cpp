// Writes the seed corpus of every fuzz target with the test-support writers, so that no corpus
// file is ever committed. Usage: fuzz_seed_writer <corpus directory>; each target's seeds go to
// a folder named after it.
#include "ConferenceRecording.h"
#include "EventRecordEncoder.h"
#include "EventSequence.h"
#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "RecordingWriter.h"

#include "events/EventType.h"
#include "viewer/ContentKind.h"
#include "viewer/ContentWhiteboard.h"
#include "viewer/ImageFormat.h"

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <tuple>
#include <vector>

namespace {

using Grid = ImageBlockEncoder::PixelGrid;
using Enc = EventRecordEncoder;

// Collects seed files under one root directory and remembers whether any write failed, so main can
// exit with 1 after every seed has been attempted.
class Corpus {
public:
    explicit Corpus(const QString& root) : m_root(root) {}

    // Each target's seeds go to root/target/name, and the target folder is created on demand.
    void write(const QString& target, const QString& name, const QByteArray& bytes) {
        QDir().mkpath(m_root + "/" + target);
        QFile file(m_root + "/" + target + "/" + name);
        // Truncate makes a rerun replace an older, longer seed completely, and a short write
        // counts as a failure just like a failed open.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file.fileName()));
            // The failure flag is sticky and later writes still run, so every path that cannot be
            // written is reported on stderr.
            m_failed = true;
        }
    }

    bool failed() const { return m_failed; }

private:
    QString m_root;
    bool m_failed = false;
};

// Yields a one-byte array. Callers pass values below 256, such as type bytes, mode bytes and the
// encoding choice.
QByteArray byte(unsigned value) {
    return QByteArray(1, static_cast<char>(value));
}

// A picture with a few regions, so that every encoder uses its runs, rectangles and tiles.
Grid samplePicture(int width, int height, bool paletted) {
    // Values are appended row by row, so the value of pixel (x, y) ends up at index y * width + x.
    Grid grid{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Region 0 or 1 for the left or right half, plus 2 on every row where y % 7 == 3. For
            // width 9, pixel (5, 3) is in region 3.
            const unsigned region = (x < width / 2 ? 0u : 1u) + (y % 7 == 3 ? 2u : 0u);
            // Paletted pictures use indices 3, 43, 83 or 123. Otherwise multiplication binds
            // before &, so region 3 gives 0x1234 * 4 = 0x48D0, which stays within 15 bits.
            const unsigned value = paletted ? 3 + region * 40 : 0x1234u * (region + 1) & 0x7FFF;
            grid.values.push_back(value);
        }
    }
    return grid;
}

// A 6 × 5 picture of one colour with a single blue pixel at (2, 2), saved through Qt's image
// writer for the named format into memory.
QByteArray libraryPicture(const char* format) {
    QImage picture(6, 5, QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 90));
    picture.setPixel(2, 2, qRgb(0, 0, 255));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, format);
    return bytes;
}

// One sample image block: the suffix of its seed names, its ImageFormat encoding, and its encoded
// bytes.
struct Block {
    QString name;
    int encoding;
    QByteArray bytes;
};

// The blocks cover the two raw encodings on a 9 × 6 picture, the four rectangle encodings on 20 ×
// 9, and the two tile encodings on 37 × 20. Each tile encoding also gets a hand-built block, and
// three library formats are added at the end.
std::vector<Block> sampleBlocks() {
    using IF = ImageFormat::ImageEncoding;
    std::vector<Block> blocks;
    // Each encoding gets index values or 15-bit values according to
    // ImageFormat::isPalettedEncoding.
    for (const int encoding : {IF::IMAGE_RAW8, IF::IMAGE_RAW16}) {
        const bool paletted = ImageFormat::isPalettedEncoding(encoding);
        blocks.push_back({QString("raw%1").arg(encoding), encoding,
                          ImageBlockEncoder::raw(encoding, samplePicture(9, 6, paletted))});
    }
    for (const int encoding :
         {IF::IMAGE_RECTS8_SMALL, IF::IMAGE_RECTS16_SMALL, IF::IMAGE_RECTS8, IF::IMAGE_RECTS16}) {
        const bool paletted = ImageFormat::isPalettedEncoding(encoding);
        blocks.push_back(
            {QString("rects%1").arg(encoding), encoding,
             ImageBlockEncoder::encodeRects(encoding, samplePicture(20, 9, paletted))});
    }
    for (const int encoding : {IF::IMAGE_TILES8, IF::IMAGE_TILES16}) {
        const bool paletted = ImageFormat::isPalettedEncoding(encoding);
        blocks.push_back(
            {QString("tiles%1").arg(encoding), encoding,
             ImageBlockEncoder::encodeTiles(encoding, samplePicture(37, 20, paletted))});
        // The hand-built block is a 20 × 17 tile header followed by four tiles: one with both
        // optional leading values set, two that leave them unset, and a raw tile of 16 values of
        // 5.
        QByteArray handMade = ImageBlockEncoder::tilesHeader(20, 17);
        handMade += ImageBlockEncoder::tile(encoding, 3, 7, {{15, 3, 1, 1, std::nullopt}});
        handMade += ImageBlockEncoder::tile(encoding, std::nullopt, std::nullopt, {});
        handMade += ImageBlockEncoder::rawTile(encoding, std::vector<unsigned>(16, 5));
        handMade +=
            ImageBlockEncoder::tile(encoding, std::nullopt, std::nullopt, {{0, 0, 4, 1, 9u}});
        blocks.push_back({QString("tiles%1-carried").arg(encoding), encoding, handMade});
    }
    // These three blocks come from Qt's encoders, not from ImageBlockEncoder.
    blocks.push_back({"gif", IF::IMAGE_GIF, libraryPicture("GIF")});
    blocks.push_back({"png", IF::IMAGE_PNG, libraryPicture("PNG")});
    blocks.push_back({"jpeg", IF::IMAGE_JPEG, libraryPicture("JPEG")});
    return blocks;
}

// The image target's encoding byte that selects an encoding from its table.
unsigned encodingChoice(int encoding) {
    constexpr int table[] = {1, 2, 4, 5, 6, 8, 9, 12, 13, 17, 18, 255};
    for (unsigned i = 0; i < std::size(table); ++i) {
        if (table[i] == encoding) {
            return i;
        }
    }
    return 0x80 | unsigned(encoding);
}

// 256 colours, with red rising, green falling and blue n * 5 modulo 256. The screen seed declares
// their length as 768, that is 256 × 3.
QByteArray palette() {
    std::vector<QRgb> colours;
    for (int n = 0; n < 256; ++n) {
        colours.push_back(qRgb(n, 255 - n, (n * 5) & 0xFF));
    }
    return ImageBlockEncoder::palette(colours);
}

// Each block yields three seeds for the image target, told apart by the leading mode byte: 0 for
// the block alone, 1 for the block drawn into a destination, and 2 for a shared-screen run.
void writeImageSeeds(Corpus& corpus) {
    for (const Block& block : sampleBlocks()) {
        const QByteArray encoding = byte(encodingChoice(block.encoding));
        corpus.write("image_block", "whole-" + block.name, byte(0) + encoding + block.bytes);
        const bool paletted = ImageFormat::isPalettedEncoding(block.encoding);
        // Destination: format choice (1 Indexed8, 2 RGB32), 64 x 48, colour table, offsets (3, 2).
        const QByteArray destination =
            byte(paletted ? 1 : 2) + byte(64) + byte(48) + (paletted ? byte(1) : QByteArray()) +
            RecordingWriter::bigEndian(3, 2) + RecordingWriter::bigEndian(2, 2);
        // Same as the whole- seed, but the destination description sits between the mode byte and
        // the encoding byte.
        corpus.write("image_block", "into-" + block.name,
                     byte(1) + destination + encoding + block.bytes);
        // The shared screen: a frame, the palette, then the block as one update rectangle.
        const QByteArray frame =
            ImageFormat::isOwnEncoding(block.encoding)
                ? ImageBlockEncoder::encodeRects(paletted ? ImageFormat::IMAGE_RECTS8
                                                          : ImageFormat::IMAGE_RECTS16,
                                                 samplePicture(64, 48, paletted))
                : block.bytes;
        // The run opens with the block itself behind a 2-byte length. The update record added
        // below names offset 0 and exactly this length.
        QByteArray run = byte(2) + RecordingWriter::bigEndian(block.bytes.size(), 2) + block.bytes;
        // For ImageBlockEncoder's own encodings the frame is a separate 64 × 48 rectangle picture
        // with its own encoding byte. For GIF, PNG and JPEG the block doubles as the frame under
        // the block's own encoding byte.
        const QByteArray frameEncoding =
            ImageFormat::isOwnEncoding(block.encoding)
                ? byte(encodingChoice(paletted ? ImageFormat::IMAGE_RECTS8
                                               : ImageFormat::IMAGE_RECTS16))
                : encoding;
        run += byte(0) + frameEncoding + RecordingWriter::bigEndian(frame.size(), 2) + frame;
        run += byte(1) + RecordingWriter::bigEndian(768, 2) + palette();
        // The update places the block at (5, 4) and refers to the bytes at offset 0 that the run
        // began with.
        run += byte(2) + byte(1) +
               ImageBlockEncoder::updateRecord(block.encoding, 5, 4, 0, block.bytes.size());
        run += byte(4) + byte(0) + byte(3);
        corpus.write("image_block", "screen-" + block.name, run);
    }
}

// One sample event record: its seed name, its EventType, and the encoded record without the type.
struct Record {
    QString name;
    int type;
    QByteArray bytes;
};

// Every record that points into media uses the given offset and size. The event seeds pass (0,
// 16), while everyEventRecording passes the real location of its block.
std::vector<Record> sampleRecords(unsigned mediaOffset, unsigned mediaSize) {
    const QColor pen(10, 20, 30);
    const QColor fill(200, 100, 50);
    // Two rectangles that point at the same media range, joined for the appshare-update record.
    const QByteArray rects = Enc::updateRectangle(12, 16, 32, mediaOffset, mediaSize) +
                             Enc::updateRectangle(9, 0, 0, mediaOffset, mediaSize);
    return {
        {"conference-info", EventType::CONFERENCE_INFO,
         Enc::conferenceInfo(1700000000, 5, mediaOffset, mediaSize, "Ada", "Lovelace",
                             "Engines <&> notes", "Second", "First")},
        {"content-allocate", EventType::CONTENT_ALLOCATE, Enc::contentAllocate(1, 1)},
        {"content-deallocate", EventType::CONTENT_DEALLOCATE, Enc::contentDeallocate(1)},
        {"content-show", EventType::CONTENT_SHOW, Enc::contentShow(1)},
        {"slide-deck", EventType::SLIDE_DECK,
         Enc::slideDeck(2, 3, "Deck", "Sub", {"One", "Two", "Three"})},
        {"slides-10", EventType::SLIDES_10, Enc::slides10(0)},
        {"slide-image", EventType::SLIDE_IMAGE, Enc::slideImage(2, 0, 12, mediaOffset, mediaSize)},
        {"slides-12", EventType::SLIDES_12, Enc::slides12(0, 0)},
        {"slide-show", EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 0)},
        {"audio-stream", EventType::AUDIO_STREAM,
         Enc::audioStream(0, 5, mediaOffset, mediaSize, "http://host/clip.wma")},
        {"appshare-allocate", EventType::CONTENT_ALLOCATE, Enc::contentAllocate(3, KIND_APPSHARE)},
        {"appshare-show", EventType::CONTENT_SHOW, Enc::contentShow(3)},
        {"appshare-reset", EventType::APPSHARE_RESET, Enc::appShareReset(3)},
        {"appshare-frame", EventType::APPSHARE_FRAME,
         Enc::appShareFrame(3, 12, mediaOffset, mediaSize)},
        {"appshare-update", EventType::APPSHARE_UPDATE, Enc::appShareUpdate(3, 2, rects)},
        {"appshare-palette-0", EventType::APPSHARE_PALETTE, Enc::appSharePalette(3, 0)},
        {"appshare-palette-1", EventType::APPSHARE_PALETTE, Enc::appSharePalette(3, 1, palette())},
        {"appshare-pointer", EventType::APPSHARE_POINTER, Enc::appSharePointer(3, 10, 20, 1)},
        {"annotation-image", EventType::ANNOTATION_IMAGE,
         Enc::annotationImage(1, 4, 2, 5, -3, 7, 6, 5, mediaOffset, mediaSize)},
        {"annotation-shape", EventType::ANNOTATION_SHAPE,
         Enc::annotationShape(1, 5, 0, 6, 1, 2, 30, 40, 2, pen, fill, mediaOffset, 10)},
        {"annotation-text", EventType::ANNOTATION_TEXT,
         Enc::annotationText(1, 6, 0, 5, 6, pen, 12, 3, "Sans", "Serif", "Hello")},
        {"annotation-move", EventType::ANNOTATION_MOVE, Enc::annotationMove(1, 6, 4, 1, 2, 3, 4)},
        {"annotation-canvas-size", EventType::ANNOTATION_CANVAS_SIZE,
         Enc::annotationCanvasSize(1, 640, 480)},
        {"annotation-delete", EventType::ANNOTATION_DELETE, Enc::annotationDelete(1, 6)},
        {"annotation-clear", EventType::ANNOTATION_CLEAR, Enc::annotationClear(1)},
    };
}

// Each event seed is the event type as one byte, followed by the record bytes.
void writeEventSeeds(Corpus& corpus) {
    for (const Record& record : sampleRecords(0, 16)) {
        corpus.write("event_record", record.name, byte(record.type) + record.bytes);
    }
}

// One recording holding every event type, its records referring to blocks in the media data.
RecordingWriter everyEventRecording() {
    RecordingWriter writer;
    const QByteArray block =
        ImageBlockEncoder::encodeRects(ImageFormat::IMAGE_RECTS8, samplePicture(12, 5, true));
    // Five filler bytes go first so that the block's offset, as returned by addMedia, is not 0.
    writer.addMedia(QByteArray(5, 'x'));
    const unsigned offset = writer.addMedia(block);
    // Events are spaced half a second apart in list order.
    double time = 0.0;
    for (const Record& record : sampleRecords(offset, static_cast<unsigned>(block.size()))) {
        writer.addEvent(time, static_cast<unsigned>(record.type), record.bytes);
        time += 0.5;
    }
    // Two closing events share a time 60 s after the last sample. The second has an empty record.
    writer.addEvent(time + 60.0, EventType::SLIDES_10, Enc::slides10(0));
    writer.addEvent(time + 60.0, EventType::CONTENT_SHOW, {}, 0);
    return writer;
}

// Lays out the input that RecordingPayloadFuzzer expects: version word 0x40 in 2 bytes, the event
// count in 3 bytes, then the inflated payload.
QByteArray payloadSeed(const RecordingWriter& writer) {
    return RecordingWriter::bigEndian(0x40, 2) + RecordingWriter::bigEndian(writer.numEvents(), 3) +
           writer.payload();
}

// Each recording becomes two seeds, the whole file for the recording target and the payload form
// for recording_payload. The variants change the compression level to 0, the version word to 0x41,
// or hold two slide shows 0.25 s apart.
void writeRecordingSeeds(Corpus& corpus) {
    RecordingWriter small;
    small.addEvent(0.0, EventType::CONTENT_ALLOCATE, Enc::contentAllocate(1, 0));
    small.addEvent(1.0, EventType::CONTENT_SHOW, Enc::contentShow(1));
    RecordingWriter full = everyEventRecording();
    RecordingWriter stored = everyEventRecording();
    stored.setCompressionLevel(0);
    RecordingWriter newerMinor = everyEventRecording();
    newerMinor.setVersionWord(0x41);
    RecordingWriter superseded;
    superseded.addEvent(0.0, EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 0), 1);
    superseded.addEvent(0.25, EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 1));
    // These are pointers to the local writers, which outlive the loop below.
    const std::vector<std::pair<QString, const RecordingWriter*>> recordings = {
        {"two-events", &small},
        {"every-event", &full},
        {"stored-blocks", &stored},
        {"newer-minor", &newerMinor},
        {"superseded", &superseded}};
    for (const auto& [name, writer] : recordings) {
        corpus.write("recording", name, writer->fileBytes());
        corpus.write("recording_payload", name, payloadSeed(*writer));
    }
    // The dispatch target plays recordings that draw: every handler with valid records, and
    // every event type once.
    corpus.write("dispatch", "conference", payloadSeed(ConferenceRecording::write()));
    corpus.write("dispatch", "every-event", payloadSeed(full));
    corpus.write("dispatch", "superseded", payloadSeed(superseded));
}

// The recording's events and media as the event-sequence target takes them.
QByteArray sequenceSeed(const RecordingWriter& writer) {
    FakeArchive archive(writer);
    std::vector<EventSequence::Event> events;
    for (const IndexEntry& entry : archive.m_eventIndex) {
        EventSequence::Event event{entry, {}};
        archive.getEventData(entry.eventNum, event.record);
        events.push_back(event);
    }
    return EventSequence::encode(events, writer.mediaBytes());
}

// A whiteboard in use: every shape, a text and a picture added, each moved with another zFlag,
// then a deletion and a clear.
RecordingWriter whiteboardRecording() {
    RecordingWriter writer;
    const unsigned offset = writer.addMedia(
        ImageBlockEncoder::encodeRects(ImageFormat::IMAGE_RECTS8, samplePicture(12, 5, true)));
    // The media size grows by exactly the block just added, so subtracting the block's offset
    // gives the block's length.
    const unsigned size = writer.mediaSize() - offset;
    // Two bytes not read, then the extra points (16, 32) and (48, 5).
    const unsigned points = writer.addMedia(QByteArray::fromHex("00000010002000300005"));
    const QColor pen(10, 20, 30);
    const QColor fill(200, 100, 50);
    double time = 0.0;
    auto add = [&](int type, const QByteArray& record) {
        writer.addEvent(time, static_cast<unsigned>(type), record);
        time += 0.5;
    };
    add(EventType::CONTENT_ALLOCATE, Enc::contentAllocate(1, 0));
    add(EventType::CONTENT_SHOW, Enc::contentShow(1));
    add(EventType::ANNOTATION_CANVAS_SIZE, Enc::annotationCanvasSize(1, 160, 120));
    // One shape record for each value from SHAPE_POLYLINE to SHAPE_LINE inclusive. The shape value
    // also fills the third and fourth arguments, the third taken modulo 4.
    for (quint16 shape = SHAPE_POLYLINE; shape <= SHAPE_LINE; ++shape) {
        add(EventType::ANNOTATION_SHAPE,
            Enc::annotationShape(1, shape, shape % 4, static_cast<quint8>(shape), 10, 20, 60, 50, 2,
                                 pen, fill, points, 10));
    }
    add(EventType::ANNOTATION_TEXT,
        Enc::annotationText(1, 9, 2, 5, 6, pen, 12, 3, "Sans", "Serif", "Hello"));
    add(EventType::ANNOTATION_IMAGE,
        Enc::annotationImage(1, 10, 2, ImageFormat::IMAGE_RECTS8, 30, 40, 12, 5, offset, size));
    // Moves are sent for ids 0 to 10 with zFlag id % 9, which gives 0 to 8 and then 1 for id 10.
    for (quint16 id = 0; id <= 10; ++id) {
        add(EventType::ANNOTATION_MOVE,
            Enc::annotationMove(1, id, static_cast<quint8>(id % 9), 5, 5, -20, 15));
    }
    // The delete comes before the clear, so both run against a populated board.
    add(EventType::ANNOTATION_DELETE, Enc::annotationDelete(1, 3));
    add(EventType::ANNOTATION_CLEAR, Enc::annotationClear(1));
    return writer;
}

// A presentation as the index list and the audio timeline read it: a slide deck shown slide by
// slide, a whiteboard and a shared screen each shown for a minute or more, and two audio clips,
// each held in the media and named by URL, with silence between them. No two events lie more
// than the event-sequence input's 25.5 s apart.
RecordingWriter presentationRecording() {
    RecordingWriter writer;
    const QByteArray clip(64, 'a');
    // Both audio events refer to this one 64-byte clip at the same offset.
    const unsigned clipOffset = writer.addMedia(clip);
    const auto clipSize = static_cast<quint32>(clip.size());
    // Times never decrease. The largest gaps are 25 s (100 to 125 and 125 to 150), within the 25.5
    // s limit.
    const std::vector<std::tuple<double, int, QByteArray>> events = {
        {0.0, EventType::AUDIO_STREAM,
         Enc::audioStream(0, 20, clipOffset, clipSize, "http://host/first.wma")},
        {0.0, EventType::CONTENT_ALLOCATE, Enc::contentAllocate(1, KIND_SLIDES)},
        {0.5, EventType::SLIDE_DECK, Enc::slideDeck(2, 3, "Deck", "Sub", {"One", "Two", "Three"})},
        {1.0, EventType::CONTENT_SHOW, Enc::contentShow(1)},
        {1.0, EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 0)},
        {10.0, EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 1)},
        {20.0, EventType::CONTENT_ALLOCATE, Enc::contentAllocate(2, KIND_WHITEBOARD)},
        {20.0, EventType::CONTENT_SHOW, Enc::contentShow(2)},
        {40.0, EventType::AUDIO_STREAM,
         Enc::audioStream(1, 30, clipOffset, clipSize, "rtsp://host/second.rm")},
        {60.0, EventType::SLIDES_10, Enc::slides10(0)},
        {80.0, EventType::SLIDES_10, Enc::slides10(0)},
        {100.0, EventType::CONTENT_ALLOCATE, Enc::contentAllocate(3, KIND_APPSHARE)},
        {100.0, EventType::CONTENT_SHOW, Enc::contentShow(3)},
        {125.0, EventType::CONTENT_SHOW, Enc::contentShow(1)},
        {150.0, EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 2)},
    };
    for (const auto& [time, type, record] : events) {
        writer.addEvent(time, static_cast<unsigned>(type), record);
    }
    return writer;
}

// The event-sequence target and the targets that read the same input: the player's readers of
// records and the prefetch's media ranges.
void writeSequenceSeeds(Corpus& corpus) {
    // This is the same two-event recording as the superseded seed in writeRecordingSeeds.
    RecordingWriter superseded;
    superseded.addEvent(0.0, EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 0), 1);
    superseded.addEvent(0.25, EventType::SLIDE_SHOW, Enc::slideShow(1, 2, 1));
    const QByteArray whiteboard = sequenceSeed(whiteboardRecording());
    const QByteArray everyEvent = sequenceSeed(everyEventRecording());
    // The three targets read the same input layout, so each gets identical whiteboard and
    // every-event seeds.
    for (const QString target : {"event_sequence", "record_readers", "media_ranges"}) {
        corpus.write(target, "whiteboard", whiteboard);
        corpus.write(target, "every-event", everyEvent);
    }
    corpus.write("event_sequence", "superseded", sequenceSeed(superseded));
    corpus.write("record_readers", "superseded", sequenceSeed(superseded));
    corpus.write("record_readers", "presentation", sequenceSeed(presentationRecording()));
}

// The store target's operations: opcode (0 insert, 1 read, 2 query), offset (4), length (3).
QByteArray storeOperation(unsigned opcode, unsigned offset, unsigned length) {
    return byte(opcode) + RecordingWriter::bigEndian(offset, 4) +
           RecordingWriter::bigEndian(length, 3);
}

// The inserts cover 0–1000, 3000–23000 and 900–3400, the last overlapping the first. The reads
// span the joined ranges, and the final query sits at 23000 with length 0.
void writeStoreSeeds(Corpus& corpus) {
    QByteArray operations;
    operations += storeOperation(0, 0, 1000);
    operations += storeOperation(0, 3000, 20000);
    operations += storeOperation(2, 500, 1000);
    operations += storeOperation(0, 900, 2500);
    operations += storeOperation(1, 0, 3400);
    operations += storeOperation(1, 2990, 20010);
    operations += storeOperation(0, 500, 100);
    operations += storeOperation(1, 400, 300);
    operations += storeOperation(2, 23000, 0);
    const QByteArray declared = RecordingWriter::bigEndian(40000, 3);
    // The first byte selects the store named in the seed. The indexed store takes a further byte,
    // 1 when the 3-byte declared size 40000 follows and 0 when it does not.
    corpus.write("data_store", "memory", byte(0) + declared + operations);
    corpus.write("data_store", "file-mapped", byte(1) + declared + operations);
    corpus.write("data_store", "indexed-declared", byte(2) + byte(1) + declared + operations);
    QByteArray far = operations;
    // These operations end exactly at 2^32 (0xFFFFF000 + 0x1000 and 0xFFFFF800 + 0x800) or start
    // at 2^31.
    far += storeOperation(0, 0xFFFFF000u, 0x1000);
    far += storeOperation(1, 0xFFFFF800u, 0x800);
    far += storeOperation(0, 0x80000000u, 5000);
    corpus.write("data_store", "indexed-undeclared", byte(2) + byte(0) + far);
}

// The servlet's replies to a client that fetches the recording's index, every record and two
// media ranges, laid out as the streaming target reads them.
QByteArray streamingSeed(const RecordingWriter& writer, unsigned claimedEvents, int indexLevel) {
    // Each reply is prefixed by its length in 3 bytes. The index reply carries the claimed event
    // count, which may differ from the real one, and the index deflated at the given level.
    const QByteArray index = RecordingWriter::kMagic +
                             RecordingWriter::bigEndian(claimedEvents, 3) +
                             RecordingWriter::deflate(writer.indexBytes(), indexLevel);
    const QByteArray records = RecordingWriter::kMagic + writer.eventData();
    const QByteArray& media = writer.mediaBytes();
    const unsigned half = static_cast<unsigned>(media.size() / 2);
    QByteArray seed = RecordingWriter::bigEndian(index.size(), 3) + index +
                      RecordingWriter::bigEndian(records.size(), 3) + records;
    // Mode byte 2 then asks for two media ranges that split the media in halves, each given as a
    // 4-byte start and a 2-byte length less one. For 100 bytes of media that is (0, 49) and (50,
    // 49).
    seed += byte(2) + RecordingWriter::bigEndian(0, 4) + RecordingWriter::bigEndian(half - 1, 2) +
            RecordingWriter::bigEndian(half, 4) +
            RecordingWriter::bigEndian(media.size() - half - 1, 2);
    return seed + RecordingWriter::kMagic + "JUNK" + media;
}

void writeStreamingSeeds(Corpus& corpus) {
    const RecordingWriter full = everyEventRecording();
    // Level 6 gives a compressed index, level 0 stored blocks, and claims-more announces five
    // events beyond the index.
    corpus.write("streaming_reply", "every-event", streamingSeed(full, full.numEvents(), 6));
    corpus.write("streaming_reply", "stored-index", streamingSeed(full, full.numEvents(), 0));
    corpus.write("streaming_reply", "claims-more", streamingSeed(full, full.numEvents() + 5, 6));
}

// A media reply as the servlet sends it, and the same in the framings a server may choose: in
// chunks with an extension and a trailer, after informational replies, and a 404.
void writeServletWireSeeds(Corpus& corpus) {
    const QByteArray body = RecordingWriter::kMagic + "JUNK" + QByteArray(200, 'm');
    const QByteArray plain = "HTTP/1.1 200 OK\r\nContent-Type: application/x-harvolen-archive-"
                             "stream\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\n\r\n" + body;
    // The first chunk is 9 bytes and carries the extension x=y. The second chunk's size is the
    // rest of the body written in hex, followed by the zero chunk with a trailer field.
    const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n9;x=y\r\n" +
                               body.left(9) + "\r\n" + QByteArray::number(body.size() - 9, 16) +
                               "\r\n" + body.mid(9) + "\r\n0\r\nX-Trailer: t\r\n\r\n";
    // Three 1xx replies, one with a header field, come before the real reply when combined below.
    const QByteArray informational = "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\n"
                                     "Link: </a>\r\n\r\nHTTP/1.1 102 Processing\r\n\r\n";
    // ServletWireFuzzer takes the leading byte modulo 3 to pick the request. Here 2 goes with the
    // media-style body and 0 with the 404.
    corpus.write("servlet_wire", "plain", byte(2) + plain);
    corpus.write("servlet_wire", "chunked", byte(2) + chunked);
    corpus.write("servlet_wire", "informational", byte(2) + informational + chunked);
    corpus.write("servlet_wire", "not-found",
                 byte(0) + "HTTP/1.1 404 No Such Recording\r\nContent-Length: 0\r\n\r\n");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    // The offscreen platform is set before QGuiApplication is built, so the image writers run
    // without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    Corpus corpus(QString::fromLocal8Bit(argv[1]));
    // If any seed fails, the exit status is 1 once every writer has run. A wrong argument count
    // gives 2.
    writeRecordingSeeds(corpus);
    writeSequenceSeeds(corpus);
    writeEventSeeds(corpus);
    writeImageSeeds(corpus);
    writeStoreSeeds(corpus);
    writeServletWireSeeds(corpus);
    writeStreamingSeeds(corpus);
    return corpus.failed() ? 1 : 0;
}
