// The streaming prefetch's reading of the media references in records: the media ranges
// PredictiveController asks for (getMediaRanges) and the events it calls available
// (isEventAvailable), over a sequence of events built from the input (see EventSequence.h) whose
// records all lie in the records store and whose media (the sequence's media bytes) lie in the
// media store from offset 0. The controller never starts downloading, so it has no download
// manager to ask.
// Beyond the sanitizers' checks: an event's ranges are exactly the blocks its record names, read
// with the target's own table of byte positions (an empty block, a block past the 32-bit offsets
// and a block whose record says there is none left out); an event is available exactly when all
// its ranges lie within the media.
#include "EventSequence.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "SequenceArchive.h"

#include "archive/BigEndian.h"
#include "archive/MemoryDataStore.h"
#include "events/EventType.h"
#include "streaming/PredictiveController.h"
#include "viewer/UpdateRectangle.h"

#include <QBuffer>

#include <cstdint>
#include <vector>

namespace {

using Range = PredictiveController::Range;

// Where a record keeps its block's offset (4 bytes) and length (3 bytes), and the byte whose 0xFF
// says that there is no block (-1: none).
struct MediaReference {
    unsigned type;
    int offsetAt;
    int lengthAt;
    int noneMarkerAt;
};

constexpr MediaReference kMediaReferences[] = {
    {EventType::CONFERENCE_INFO, 18, 22, 17},  {EventType::SLIDE_IMAGE, 9, 13, -1},
    {EventType::APPSHARE_FRAME, 7, 11, -1},    {EventType::ANNOTATION_IMAGE, 14, 18, -1},
    {EventType::ANNOTATION_SHAPE, 21, 25, -1},
};

// An update record: its block count at byte 2, its update rectangles from byte 3.
constexpr unsigned kUpdateCountAt = 2;
constexpr unsigned kUpdateBlocksAt = 3;
constexpr int kOffsetBytes = 4;
constexpr int kLengthBytes = 3;

void addBlock(std::vector<Range>& ranges, unsigned offset, unsigned length) {
    if (length != 0 && std::uint64_t{offset} + length <= 0x100000000ull) {
        ranges.emplace_back(offset, offset + (length - 1));
    }
}

void addUpdateBlocks(std::vector<Range>& ranges, const uchar* record, unsigned size) {
    if (size < kUpdateBlocksAt) {
        return;
    }
    for (unsigned i = 0;
         i < record[kUpdateCountAt] && kUpdateBlocksAt + (i + 1) * UpdateRectangle::kSize <= size;
         ++i) {
        const UpdateRectangle block =
            UpdateRectangle::read(record + kUpdateBlocksAt + i * UpdateRectangle::kSize);
        addBlock(ranges, block.blockOffset, block.blockSize);
    }
}

// The record holds the whole reference, and no marker that says there is no block.
bool holdsReference(const MediaReference& reference, const uchar* record, unsigned size) {
    const auto held = static_cast<std::int64_t>(size);
    if (reference.offsetAt + kOffsetBytes > held || reference.lengthAt + kLengthBytes > held) {
        return false;
    }
    return reference.noneMarkerAt < 0 ||
           (reference.noneMarkerAt < held && record[reference.noneMarkerAt] != 0xFF);
}

std::vector<Range> blocksNamedBy(unsigned type, const uchar* record, unsigned size) {
    std::vector<Range> ranges;
    if (type == EventType::APPSHARE_UPDATE) {
        addUpdateBlocks(ranges, record, size);
    }
    for (const MediaReference& reference : kMediaReferences) {
        if (reference.type == type && holdsReference(reference, record, size)) {
            addBlock(ranges, readBigEndian32(record, reference.offsetAt),
                     readBigEndianUnsigned(kLengthBytes, record, reference.lengthAt));
        }
    }
    return ranges;
}

void insertAll(DataStore& store, const QByteArray& bytes) {
    store.setStreamSize(static_cast<std::uint64_t>(bytes.size()));
    if (bytes.isEmpty()) {
        return;
    }
    QByteArray copy = bytes;
    QBuffer source(&copy);
    source.open(QIODevice::ReadOnly);
    store.insert(0, static_cast<unsigned>(bytes.size()), &source);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const EventSequence sequence(input);
    const SequenceArchive archive(sequence);
    MemoryDataStore records;
    MemoryDataStore media;
    insertAll(records, archive.records());
    insertAll(media, archive.media());
    std::vector<IndexEntry> index = archive.m_eventIndex;
    PredictiveController controller(nullptr, &records, &media, &index);
    const auto mediaSize = static_cast<std::uint64_t>(archive.media().size());
    for (const IndexEntry& entry : index) {
        const auto* record =
            reinterpret_cast<const uchar*>(archive.records().constData()) + entry.offset;
        const std::vector<Range> expected =
            entry.size == 0 ? std::vector<Range>() : blocksNamedBy(entry.type, record, entry.size);
        FUZZ_CHECK(controller.getMediaRanges(entry.eventNum) == expected);
        bool inMedia = true;
        for (const Range& range : expected) {
            inMedia = inMedia && range.second < mediaSize;
        }
        FUZZ_CHECK(controller.isEventAvailable(entry.eventNum) == inMedia);
    }
    return 0;
}
