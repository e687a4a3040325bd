#include "archive/LocalArchive.h"

#include "archive/ArchiveFormat.h"
#include "archive/DiagnosticLog.h"
#include "archive/IndexReader.h"
#include "archive/InflatingInputStream.h"
#include "archive/PayloadSplitter.h"
#include "archive/RuntimeError.h"

#include <QtGlobal>

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <vector>

namespace {

constexpr std::size_t kRecordingReadBlock = 1 << 18;

const char* const kLoadingTitle = "Loading recording...";
const char* const kDecompressingLabel = "Decompressing...";
const char* const kReadingIndexLabel = "Reading index entries...";
const char* const kExtractingEventsLabel = "Extracting event data...";
const char* const kExtractingMediaLabel = "Extracting media data...";

const char* const kInvalidMessage = "Recording is invalid.";
const char* const kWriteFailedMessage = "Could not write temporary file.";
const char* const kNewerMajorMessage =
    "This recording requires an updated Ombrevia in order to play correctly.";
const char* const kRecordsOverrunMessage = "The event data sizes seem to be larger than the actual "
                                           "recording.Recording appears to be corrupt.";

// Reports a step's progress. The callback takes ints, so sizes beyond them are scaled down
// together, which keeps their proportion.
void report(Archive::ProgressCallback* callback, std::int64_t total, std::int64_t done,
            const char* label) {
    if (callback == nullptr) {
        return;
    }
    int shift = 0;
    while ((total >> shift) > INT_MAX || (done >> shift) > INT_MAX) {
        ++shift;
    }
    callback->progress(static_cast<int>(total >> shift), static_cast<int>(done >> shift), label);
}

void recordError(Archive::ProgressCallback* callback, const QString& message) {
    if (callback != nullptr) {
        callback->setError(true, message);
    }
}

// The size of a stream, leaving its position where it was; 0 when it cannot be told.
std::int64_t getStreamSize(std::istream& stream) {
    const std::istream::pos_type position = stream.tellg();
    if (position == std::istream::pos_type(-1) || !stream.seekg(0, std::ios_base::end)) {
        stream.clear();
        return 0;
    }
    const std::int64_t size = stream.tellg();
    stream.seekg(position);
    return std::max<std::int64_t>(size, 0);
}

// Only a regular file can hold a recording. Opening a FIFO would wait for a writer for ever, and
// a device or a directory is no recording either.
bool isRegularFile(const std::string& path) {
    struct stat status = {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

const char* zlibResultName(int result) {
    switch (result) {
    case Z_OK:
        return "Z_OK";
    case Z_STREAM_END:
        return "Z_STREAM_END";
    case Z_NEED_DICT:
        return "Z_NEED_DICT";
    case Z_STREAM_ERROR:
        return "Z_STREAM_ERROR";
    case Z_DATA_ERROR:
        return "Z_DATA_ERROR";
    case Z_MEM_ERROR:
        return "Z_MEM_ERROR";
    case Z_BUF_ERROR:
        return "Z_BUF_ERROR";
    case Z_VERSION_ERROR:
        return "Z_VERSION_ERROR";
    default:
        return "unknown";
    }
}

} // namespace

LocalArchive::LocalArchive()
    : m_eventDataFile(".temp_data_file", true), m_mediaDataFile(".temp_media_file", true),
      m_copyBuffer(kCopyBufferSize, false, 0) {}

LocalArchive::~LocalArchive() = default;

bool LocalArchive::isValid() {
    return std::memcmp(m_header, ARCHIVE_MAGIC, ARCHIVE_MAGIC_SIZE) == 0;
}

void LocalArchive::invalidate() {
    std::memset(m_header, 0, ARCHIVE_MAGIC_SIZE);
}

int LocalArchive::getVersion() {
    return (m_header[5] << 8) | m_header[6];
}

unsigned LocalArchive::getCrc() {
    return (static_cast<unsigned>(m_header[7]) << 24) | (static_cast<unsigned>(m_header[8]) << 16) |
           (static_cast<unsigned>(m_header[9]) << 8) | m_header[10];
}

int LocalArchive::getNumEvents() {
    return (m_header[11] << 16) | (m_header[12] << 8) | m_header[13];
}

void LocalArchive::load(ProgressCallback* callback, bool indexOnly) {
    qCDebug(lcOmbrevia, "In LocalArchive::load(callback)");
    m_cancelled = false;
    if (callback != nullptr) {
        callback->setTitle(kLoadingTitle);
        attachProgressCallback(callback);
    }
    invalidate();
    if (m_filename.empty()) {
        return;
    }
    _loadArchiveFile(callback, indexOnly);
}

void LocalArchive::load(std::string filename, ProgressCallback* callback, bool indexOnly) {
    m_filename = std::move(filename);
    load(callback, indexOnly);
}

int LocalArchive::load(const QString&, const QString&, int) {
    return 0;
}

double LocalArchive::getDuration() {
    return m_duration;
}

void LocalArchive::_loadArchiveFile(ProgressCallback* callback, bool indexOnly) {
    qCDebug(lcOmbrevia, "In LocalArchive::_loadArchiveFile(callback)");
    if (!isCancelled()) {
        closeExtractedFiles();
        TempFile decompressed(".decompressed_recording", true);
        PayloadSplitter payload(decompressed.m_name, m_eventDataFile.m_name,
                                m_mediaDataFile.m_name);
        const StepResult inflated = _decompressArchiveFile(payload, callback);
        if (isCancelled()) {
            return;
        }
        qCDebug(lcOmbrevia, "  numEvents=%d", getNumEvents());
        m_eventIndex.clear();
        m_duration = 0.0;
        if (inflated == StepResult::Done &&
            _readIndexAndExtract(decompressed, payload, callback, indexOnly) ==
                StepResult::Abandoned) {
            return;
        }
    }
    qCDebug(lcOmbrevia, "LocalArchive::_loadArchiveFile(callback): done");
}

// Checks the header and inflates the payload behind a copy of it into the files of payload. Done
// when they hold the whole inflated payload.
LocalArchive::StepResult LocalArchive::_decompressArchiveFile(PayloadSplitter& payload,
                                                              ProgressCallback* callback) {
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    if (m_filename.empty()) {
        return StepResult::Failed;
    }
    std::ifstream recording;
    if (isRegularFile(m_filename)) {
        recording.open(m_filename, std::ios_base::in | std::ios_base::binary);
    }
    std::int64_t total = 0;
    if (callback != nullptr) {
        total = recording ? getStreamSize(recording) : 0;
        report(callback, total, 0, kDecompressingLabel);
    }
    recording.read(reinterpret_cast<char*>(m_header), kHeaderSize);
    const std::int64_t headerBytes = recording.gcount();
    report(callback, total, headerBytes, "");
    if (headerBytes < kHeaderSize) {
        // A header cut short cannot be told from one with zero version and event count.
        invalidate();
    }
    if (!isValid()) {
        recordInvalid(callback);
        return StepResult::Failed;
    }
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    checkVersion(callback);

    if (!payload.open(kHeaderSize, static_cast<unsigned>(getNumEvents())) ||
        !payload.write(m_header, kHeaderSize)) {
        return recordWriteFailure(callback, payload.failedPath());
    }
    const StepResult inflated = _inflatePayload(recording, payload, total, headerBytes, callback);
    if (inflated == StepResult::Failed) {
        return inflated;
    }
    report(callback, 1, 2, "");
    if (!payload.closeDecompressed()) {
        return recordWriteFailure(callback, payload.failedPath());
    }
    return inflated;
}

LocalArchive::StepResult LocalArchive::_inflatePayload(std::istream& recording,
                                                       PayloadSplitter& payload, std::int64_t total,
                                                       std::int64_t done,
                                                       ProgressCallback* callback) {
    // zlib is fed large blocks read straight from the file: fewer reads and inflate calls.
    InflatingInputStream inflating(recording, kRecordingReadBlock);
    unsigned char* const block = m_copyBuffer.data();
    while (inflating) {
        if (isCancelled()) {
            return StepResult::Cancelled;
        }
        inflating.read(reinterpret_cast<char*>(block), kCopyBufferSize);
        const std::streamsize got = inflating.gcount();
        if (got > 0) {
            done += got;
            report(callback, total, done, "");
            if (!payload.write(block, static_cast<std::size_t>(got))) {
                return recordWriteFailure(callback, payload.failedPath());
            }
        }
    }
    const InflatingStreamBuf& inflater = inflating.inflater();
    if (inflater.zlibResult() != Z_STREAM_END) {
        qDebug("WARNING: the compressed data of %s ended with zlib result %s (%s) before its end; "
               "loading what was inflated",
               m_filename.c_str(), zlibResultName(inflater.zlibResult()),
               inflater.zlibMessage() != nullptr ? inflater.zlibMessage() : "no message");
    }
    return StepResult::Done;
}

void LocalArchive::checkVersion(ProgressCallback* callback) {
    const unsigned major = static_cast<unsigned>(getVersion()) >> 6;
    const unsigned minor = static_cast<unsigned>(getVersion()) & 0x3Fu;
    if (major > ARCHIVE_FORMAT_MAJOR) {
        throwRuntimeError(kNewerMajorMessage);
    }
    if (major == ARCHIVE_FORMAT_MAJOR && minor > ARCHIVE_FORMAT_MINOR && callback != nullptr) {
        callback->m_newerMinorVersion = true;
    }
}

// Reads the index from the decompressed file, checks the sizes it declares against the inflated
// size and completes the records' and the media's files, which the inflate pass has written.
LocalArchive::StepResult LocalArchive::_readIndexAndExtract(const TempFile& decompressed,
                                                            PayloadSplitter& payload,
                                                            ProgressCallback* callback,
                                                            bool indexOnly) {
    RawFile in;
    if (!in.openForReading(decompressed.m_name) || in.size() < kHeaderSize) {
        recordInvalid(callback);
        return StepResult::Failed;
    }
    IndexReader reader;
    // A cancelled index read still has the sizes of the entries read so far checked.
    if (_readIndex(in, reader, callback) == StepResult::Failed) {
        return StepResult::Failed;
    }
    const std::uint64_t totalEventBytes = reader.totalRecordBytes();
    const std::int64_t inflatedSize = payload.size();
    if (totalEventBytes > static_cast<std::uint64_t>(inflatedSize) || reader.offsetsOverflow()) {
        recordError(callback,
                    QString::asprintf("The index indicates that the recording contains more data "
                                      "than it really does.\nActual=%lld, reported=%lld.\n"
                                      "Recording appears to be corrupted.",
                                      static_cast<long long>(inflatedSize),
                                      static_cast<long long>(totalEventBytes)));
        return StepResult::Abandoned;
    }
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    if (indexOnly) {
        return StepResult::Done;
    }
    const StepResult records =
        _extractEventData(payload.eventData(), inflatedSize, totalEventBytes, callback);
    if (records == StepResult::Failed || isCancelled()) {
        return records;
    }
    return _extractMediaData(payload.mediaData(), inflatedSize, totalEventBytes, callback);
}

// Reads the index entries that follow the header copy, a block at a time. Failed when an entry
// is missing: the recording is invalid, and the index keeps the entries read before it.
LocalArchive::StepResult LocalArchive::_readIndex(const RawFile& in, IndexReader& reader,
                                                  ProgressCallback* callback) {
    const auto numEvents = static_cast<unsigned>(getNumEvents());
    const std::int64_t entriesInFile = (in.size() - kHeaderSize) / IndexReader::kEntrySize;
    m_eventIndex.reserve(
        static_cast<std::size_t>(std::min<std::int64_t>(numEvents, entriesInFile)));
    report(callback, numEvents, 0, kReadingIndexLabel);

    const unsigned char* const block = m_copyBuffer.data();
    std::int64_t position = kHeaderSize;
    std::size_t blockSize = 0;
    std::size_t used = 0;
    for (unsigned i = 0; i < numEvents && !isCancelled(); ++i) {
        report(callback, numEvents, i + 1, kReadingIndexLabel);
        if (used == blockSize) {
            const std::size_t wanted = std::min<std::size_t>(
                std::size_t{numEvents - i} * IndexReader::kEntrySize, kCopyBufferSize);
            blockSize = in.readUpTo(position, m_copyBuffer.data(), wanted);
            position += static_cast<std::int64_t>(blockSize);
            used = 0;
        }
        if (blockSize - used < IndexReader::kEntrySize) {
            recordInvalid(callback);
            return StepResult::Failed;
        }
        m_eventIndex.push_back(reader.next(block + used));
        used += IndexReader::kEntrySize;
        m_duration = m_eventIndex.back().time;
    }
    return isCancelled() ? StepResult::Cancelled : StepResult::Done;
}

// Checks the records, which lie back to back behind the index, against the inflated size and
// completes their file with them, record by record as far as they were inflated.
LocalArchive::StepResult LocalArchive::_extractEventData(ExtractedFileWriter& out,
                                                         std::int64_t inflatedSize,
                                                         std::uint64_t totalEventBytes,
                                                         ProgressCallback* callback) {
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    const std::int64_t start = kHeaderSize + std::int64_t{IndexReader::kEntrySize} * getNumEvents();
    report(callback, static_cast<std::int64_t>(totalEventBytes), 0, kExtractingEventsLabel);
    if (!out.isOpen()) {
        return recordWriteFailure(callback, out.path());
    }
    std::int64_t position = start;
    StepResult result = StepResult::Done;
    for (const IndexEntry& entry : m_eventIndex) {
        if (isCancelled()) {
            result = StepResult::Cancelled;
            break;
        }
        if (entry.size > inflatedSize || position + entry.size > inflatedSize) {
            recordError(callback, kRecordsOverrunMessage);
            result = StepResult::RecordsCutShort;
            break;
        }
        position += entry.size;
        report(callback, static_cast<std::int64_t>(totalEventBytes), position - start, "");
    }
    if (!out.complete(position - start)) {
        return recordWriteFailure(callback, out.path());
    }
    m_eventData.map(m_eventDataFile.m_name);
    return result;
}

// Reports the media, everything behind the records, block by block, and completes its file with
// the blocks reported.
LocalArchive::StepResult LocalArchive::_extractMediaData(ExtractedFileWriter& out,
                                                         std::int64_t inflatedSize,
                                                         std::uint64_t totalEventBytes,
                                                         ProgressCallback* callback) {
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    const std::int64_t start = kHeaderSize +
                               std::int64_t{IndexReader::kEntrySize} * getNumEvents() +
                               static_cast<std::int64_t>(totalEventBytes);
    const std::int64_t remaining = std::max<std::int64_t>(inflatedSize - start, 0);
    report(callback, remaining, 0, kExtractingMediaLabel);
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    if (!out.isOpen()) {
        return recordWriteFailure(callback, out.path());
    }
    std::int64_t done = 0;
    while (done < remaining && !isCancelled()) {
        done += std::min<std::int64_t>(remaining - done, kCopyBufferSize);
        report(callback, remaining, done, "");
    }
    if (!out.complete(done)) {
        return recordWriteFailure(callback, out.path());
    }
    report(callback, remaining, remaining, "");
    m_mediaData.openForReading(m_mediaDataFile.m_name);
    m_mediaDataSize = std::max<std::int64_t>(m_mediaData.size(), 0);
    return done < remaining ? StepResult::Cancelled : StepResult::Done;
}

void LocalArchive::recordInvalid(ProgressCallback* callback) {
    if (!isCancelled()) {
        recordError(callback, kInvalidMessage);
    }
}

LocalArchive::StepResult LocalArchive::recordWriteFailure(ProgressCallback* callback,
                                                          const std::string& path) {
    qCDebug(lcOmbrevia, "LocalArchive: could not write the temporary file %s: %s", path.c_str(),
            std::strerror(errno));
    recordError(callback, kWriteFailedMessage);
    return StepResult::Failed;
}

void LocalArchive::closeExtractedFiles() {
    m_eventData.unmap();
    m_mediaData.close();
    m_mediaDataSize = 0;
}

bool LocalArchive::getEventData(unsigned eventNum, DataBuffer& data) {
    const IndexEntry* entry = getIndexEntry(eventNum);
    if (entry == nullptr) {
        return false;
    }
    if (entry->size == 0) {
        return true;
    }
    if (!isInsideEventData(*entry)) {
        data.clear();
        return false;
    }
    data.setSize(entry->size);
    if (!m_eventData.readAt(entry->offset, data.data(), entry->size)) {
        data.clear();
        return false;
    }
    return true;
}

int LocalArchive::getEventData(unsigned eventNum, char* buffer, unsigned length) {
    if (buffer == nullptr || length == 0) {
        return 0;
    }
    const IndexEntry* entry = getIndexEntry(eventNum);
    if (entry == nullptr || entry->size == 0 || entry->size > length ||
        !isInsideEventData(*entry) || !m_eventData.readAt(entry->offset, buffer, entry->size)) {
        return 0;
    }
    return static_cast<int>(entry->size);
}

void LocalArchive::getMediaData(unsigned offset, unsigned length, DataBuffer& data) {
    if (!m_mediaData.isOpen()) {
        return;
    }
    if (length == 0 || !isInsideMediaData(offset, length)) {
        data.clear();
        return;
    }
    data.setSize(length);
    if (!m_mediaData.readAt(offset, data.data(), length)) {
        data.clear();
    }
}

bool LocalArchive::saveMediaData(unsigned offset, unsigned length, TempFile& file) {
    if (!m_mediaData.isOpen() || length == 0 || !isInsideMediaData(offset, length)) {
        return false;
    }
    RawFile out;
    if (!out.openForWriting(file.m_name)) {
        return false;
    }
    const bool copied =
        out.copyFrom(m_mediaData, offset, length, m_copyBuffer.data(), m_copyBuffer.size());
    return out.close() && copied;
}

bool LocalArchive::isInsideEventData(const IndexEntry& entry) const {
    return std::int64_t{entry.offset} + entry.size <= m_eventData.size();
}

bool LocalArchive::isInsideMediaData(unsigned offset, unsigned length) const {
    return std::int64_t{offset} + length <= m_mediaDataSize;
}
