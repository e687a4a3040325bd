// The servlet's replies as the streaming archive receives them: an index reply whose compressed
// index is parsed into entries, a reply with the records of those entries, and a reply with
// media ranges. The input holds the index reply's length (3 bytes) and body, the records reply's
// length (3 bytes) and body, the number of media ranges (1 byte), each range's offset (4 bytes)
// and length less one (2 bytes), and the media reply's body (the rest).
// Besides the sanitizers' checks: the index holds no more entries than it claims, and a range a
// store calls available reads back whole.
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "StoreReadBack.h"

#include "archive/DataStore.h"
#include "archive/FileMappedDataStore.h"
#include "archive/IndexedFileDataStore.h"
#include "archive/MemoryDataStore.h"
#include "streaming/DownloadManager.h"
#include "streaming/StreamingArchive.h"

#include <QBuffer>
#include <QByteArray>

#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// The file-mapped store writes every byte up to a record's offset, so the records reply is only
// tried on indexes whose records fit in this many bytes.
constexpr std::uint64_t kMaxRecordBytes = 1 << 20;
constexpr unsigned kMaxMediaRanges = 32;

using Range = DownloadManager::Range;

// Stores a reply as the download manager does. A store raises std::runtime_error when the reply
// ends before a range it must hold (the manager's defined reaction: the error reaches the user and
// the download stops); what was stored until then stays.
void store(const QByteArray& body, DownloadManager::RequestType type,
           const std::vector<Range>& ranges, DataStore& receiver, int& numEvents) {
    try {
        DownloadManager::storeReplyBody(body, type, ranges, &receiver, numEvents);
    } catch (const std::runtime_error&) {
    }
}

QByteArray takeBody(FuzzInput& input, std::size_t size) {
    std::size_t taken = 0;
    const std::uint8_t* bytes = input.takeBytes(size, taken);
    return QByteArray(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(taken));
}

// The index reply stored as the download manager stores it, then parsed as the archive parses
// what the store announces.
std::optional<StreamingArchive::StreamedIndex> receiveIndex(const QByteArray& body) {
    MemoryDataStore indexStore;
    int numEvents = 0;
    QByteArray compressed;
    QObject::connect(&indexStore, &DataStore::dataAvailable, [&](size_t offset, size_t length) {
        QBuffer device(&compressed);
        device.open(QIODevice::WriteOnly);
        indexStore.read(static_cast<unsigned>(offset), static_cast<unsigned>(length), &device);
    });
    store(body, DownloadManager::REQUEST_EVENT_INDEX, {}, indexStore, numEvents);
    std::optional<StreamingArchive::StreamedIndex> index =
        StreamingArchive::parseIndex(compressed, numEvents);
    FUZZ_CHECK(!index || index->entries.size() <= static_cast<std::size_t>(numEvents));
    return index;
}

void receiveRecords(const StreamingArchive::StreamedIndex& index, const QByteArray& body) {
    if (index.recordBytes > kMaxRecordBytes) {
        return;
    }
    FileMappedDataStore recordStore;
    recordStore.setStreamSize(index.recordBytes);
    std::vector<Range> ranges;
    for (const IndexEntry& entry : index.entries) {
        if (entry.size > 0) {
            ranges.emplace_back(entry.offset, entry.offset + (entry.size - 1));
        }
    }
    int numEvents = 0;
    store(body, DownloadManager::REQUEST_EVENT_DATA, ranges, recordStore, numEvents);
    checkRangesReadBack(recordStore, ranges);
}

void receiveMedia(FuzzInput& input) {
    std::vector<Range> ranges;
    const unsigned count = input.takeByte() % (kMaxMediaRanges + 1);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned offset = input.takeBigEndian(4);
        const unsigned length = input.takeBigEndian(2) + 1;
        if (offset <= 0xFFFFFFFFu - (length - 1)) {
            ranges.emplace_back(offset, offset + (length - 1));
        }
    }
    const QByteArray body = takeBody(input, input.remaining());
    IndexedFileDataStore mediaStore;
    int numEvents = 0;
    store(body, DownloadManager::REQUEST_MEDIA_DATA, ranges, mediaStore, numEvents);
    checkRangesReadBack(mediaStore, ranges);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const QByteArray indexBody = takeBody(input, input.takeBigEndian(3));
    const QByteArray recordsBody = takeBody(input, input.takeBigEndian(3));
    if (const auto index = receiveIndex(indexBody)) {
        receiveRecords(*index, recordsBody);
    }
    receiveMedia(input);
    return 0;
}
