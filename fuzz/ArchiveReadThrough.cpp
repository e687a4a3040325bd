#include "ArchiveReadThrough.h"

#include "FuzzEnvironment.h"

#include "archive/BigEndian.h"
#include "archive/DataBuffer.h"
#include "archive/LocalArchive.h"
#include "archive/TempFile.h"
#include "events/EventType.h"
#include "viewer/UpdateRectangle.h"

#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace {

struct MediaRange {
    unsigned offset;
    unsigned length;
};

// The record positions of the media references, by event type: offset (4 bytes) and length
// (3 or 4 bytes).
struct MediaReference {
    int type;
    unsigned offsetAt;
    unsigned lengthAt;
    int lengthBytes;
};

constexpr MediaReference kMediaReferences[] = {
    {EventType::CONFERENCE_INFO, 18, 22, 3},  {EventType::SLIDE_IMAGE, 9, 13, 3},
    {EventType::APPSHARE_FRAME, 7, 11, 3},    {EventType::ANNOTATION_IMAGE, 14, 18, 3},
    {EventType::ANNOTATION_SHAPE, 21, 25, 3}, {EventType::AUDIO_STREAM, 4, 8, 4},
};

void addUpdateRanges(const DataBuffer& record, std::vector<MediaRange>& ranges) {
    if (record.size() < 3) {
        return;
    }
    const unsigned count = record.data()[2];
    for (unsigned i = 0; i < count && 3 + (i + 1) * UpdateRectangle::kSize <= record.size(); ++i) {
        const UpdateRectangle rectangle =
            UpdateRectangle::read(record.data() + 3 + i * UpdateRectangle::kSize);
        ranges.push_back({rectangle.blockOffset, rectangle.blockSize});
    }
}

std::vector<MediaRange> mediaRangesOf(int type, const DataBuffer& record) {
    std::vector<MediaRange> ranges;
    if (type == EventType::APPSHARE_UPDATE) {
        addUpdateRanges(record, ranges);
    }
    for (const MediaReference& reference : kMediaReferences) {
        if (reference.type == type &&
            reference.lengthAt + unsigned(reference.lengthBytes) <= record.size()) {
            ranges.push_back({readBigEndian32(record.data(), reference.offsetAt),
                              static_cast<unsigned>(readBigEndian(
                                  reference.lengthBytes, record.data(), reference.lengthAt))});
        }
    }
    return ranges;
}

// Where the records and the media data start in the payload, when it is known.
struct PayloadLayout {
    const ArchiveReadThrough::Payload* payload;
    std::uint64_t eventDataStart;
    std::uint64_t mediaStart;

    // The bytes equal the payload's from `start` on.
    bool holds(std::uint64_t start, const DataBuffer& bytes) const {
        return payload == nullptr ||
               (start + bytes.size() <= payload->size &&
                std::memcmp(payload->bytes + start, bytes.data(), bytes.size()) == 0);
    }
};

void readMedia(LocalArchive& archive, const MediaRange& range, bool save,
               const PayloadLayout& layout) {
    DataBuffer media;
    archive.getMediaData(range.offset, range.length, media);
    FUZZ_CHECK(media.size() == 0 || media.size() == range.length);
    FUZZ_CHECK(media.size() == 0 || layout.holds(layout.mediaStart + range.offset, media));
    if (save) {
        TempFile clip(".fuzz_clip", true);
        archive.saveMediaData(range.offset, range.length, clip);
    }
}

// Room for the largest record an index entry can declare (its size has 3 bytes) and one byte
// more, made once for the process: a buffer made or grown for every input cost most of the
// targets' time, clearing up to 16 MiB an input for sizes the recording need not hold.
std::vector<char>& copyBuffer() {
    static std::vector<char> buffer((std::size_t{1} << 24) + 1);
    return buffer;
}

void readRecords(LocalArchive& archive, const ArchiveReadThrough::Payload* payload) {
    const unsigned count = static_cast<unsigned>(archive.m_eventIndex.size());
    PayloadLayout layout{payload, 8 * std::uint64_t(archive.getNumEvents()), 0};
    layout.mediaStart = layout.eventDataStart;
    for (const IndexEntry& entry : archive.m_eventIndex) {
        layout.mediaStart += entry.size;
    }
    FUZZ_CHECK(count <= static_cast<unsigned>(archive.getNumEvents()));
    std::vector<char>& copy = copyBuffer();
    for (unsigned i = 0; i < count; ++i) {
        const IndexEntry entry = archive.m_eventIndex[i];
        DataBuffer record;
        const bool read = archive.getEventData(i, record);
        FUZZ_CHECK(!read || record.size() == entry.size);
        FUZZ_CHECK(!read || entry.size == 0 ||
                   layout.holds(layout.eventDataStart + entry.offset, record));
        const unsigned length = entry.size + 1;
        FUZZ_CHECK(length <= copy.size());
        const int copied = archive.getEventData(i, copy.data(), length);
        FUZZ_CHECK(copied == 0 || (read && unsigned(copied) == entry.size));
        if (!read) {
            continue;
        }
        for (const MediaRange& range : mediaRangesOf(entry.type, record)) {
            readMedia(archive, range, entry.type == EventType::AUDIO_STREAM, layout);
        }
    }
    DataBuffer past;
    FUZZ_CHECK(!archive.getEventData(count, past));
}

} // namespace

void ArchiveReadThrough::run(const std::uint8_t* file, std::size_t size, const Payload* payload) {
    TempFile recording(".vrk", true);
    {
        std::ofstream out(recording.m_name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file), static_cast<std::streamsize>(size));
        FUZZ_CHECK(out.good());
    }
    LocalArchive archive;
    Archive::ProgressCallback callback;
    try {
        archive.load(recording.m_name, &callback, false);
    } catch (const std::runtime_error&) {
        // The program's fatal error for a recording it must not play (a newer major version).
        return;
    }
    if (!archive.m_eventIndex.empty()) {
        FUZZ_CHECK(archive.getDuration() == archive.m_eventIndex.back().time);
    }
    readRecords(archive, payload);
}
