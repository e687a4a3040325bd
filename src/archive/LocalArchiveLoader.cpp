/*
 * Runs one load of a recording file and collects its results in m_loaded, which is moved out at
 * the end. _decompressArchiveFile reads and checks the header, writes a copy of it and streams the
 * inflated payload through a PayloadSplitter into a decompressed temporary file and the records
 * and media files. _readIndexAndExtract then reads the index back from the decompressed file and
 * checks the declared sizes. It then completes the records and media writers. The cancel flag is
 * polled between steps and inside each loop. Errors reach the callback through setError, and a
 * newer major format version throws.
 */
#include "archive/LocalArchiveLoader.h"

#include "archive/ArchiveFormat.h"
#include "archive/Assert.h"
#include "archive/DiagnosticLog.h"
#include "archive/IndexReader.h"
#include "archive/InflatingInputStream.h"
#include "archive/PayloadSplitter.h"
#include "archive/RawFile.h"
#include "archive/RuntimeError.h"
#include "archive/TempFile.h"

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

constexpr unsigned kHeaderSize = RecordingHeader::kSize;
// Compressed bytes are read from the file in 256 KiB blocks.
constexpr std::size_t kRecordingReadBlock = 1 << 18;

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
    // Both values shift by the same amount. For total 6e9 and done 3e9, shift 1 leaves 3e9, which
    // is still over INT_MAX. Shift 2 gives 1.5e9 and 7.5e8, so the ratio stays one half.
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
        // This drops the error state left by the failed tellg or seekg, so the stream can still be
        // read.
        stream.clear();
        return 0;
    }
    const std::int64_t size = stream.tellg();
    stream.seekg(position);
    // tellg at the end gives the byte count, and the earlier position is restored before
    // returning.
    return std::max<std::int64_t>(size, 0);
}

// Only a regular file can hold a recording. Opening a FIFO would wait for a writer for ever, and
// a device or a directory is no recording either.
bool isRegularFile(const std::string& path) {
    struct stat status = {};
    // stat follows symbolic links, so a link to a regular file is accepted.
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// These names are used only in the warning log.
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

LocalArchiveLoader::LocalArchiveLoader(std::string filename, Archive::ProgressCallback* callback,
                                       const bool& cancelled, DataBuffer& copyBuffer)
    : m_filename(std::move(filename)), m_callback(callback), m_cancelled(cancelled),
      m_copyBuffer(copyBuffer) {
    // Every block read passes kCopyBufferSize as the length into this buffer.
    OMBREVIA_ASSERT(m_copyBuffer.size() >= kCopyBufferSize);
}

// A load that is already cancelled returns an empty result. m_loaded is moved out, so the loader
// serves a single call.
LoadedRecording LocalArchiveLoader::_loadArchiveFile(const std::string& recordsPath,
                                                     const std::string& mediaPath, bool indexOnly) {
    qCDebug(lcOmbrevia, "In LocalArchive::_loadArchiveFile(callback)");
    if (!isCancelled()) {
        // The decompressed file and the splitter exist only inside this block.
        TempFile decompressed(".decompressed_recording", true);
        PayloadSplitter payload(decompressed.m_name, recordsPath, mediaPath);
        const StepResult inflated = _decompressArchiveFile(payload);
        if (isCancelled()) {
            return std::move(m_loaded);
        }
        qCDebug(lcOmbrevia, "  numEvents=%d", m_loaded.header.numEvents());
        // The index step runs only after a complete inflate. Abandoned returns at once, skipping
        // the closing log line.
        if (inflated == StepResult::Done &&
            _readIndexAndExtract(decompressed, payload, indexOnly) == StepResult::Abandoned) {
            return std::move(m_loaded);
        }
    }
    qCDebug(lcOmbrevia, "LocalArchive::_loadArchiveFile(callback): done");
    return std::move(m_loaded);
}

// Checks the header and inflates the payload behind a copy of it into the files of payload. Done
// when they hold the whole inflated payload.
LocalArchiveLoader::StepResult
LocalArchiveLoader::_decompressArchiveFile(PayloadSplitter& payload) {
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    const std::string& filename = m_filename;
    // An empty filename fails without recording any error.
    if (filename.empty()) {
        return StepResult::Failed;
    }
    std::ifstream recording;
    // A path that is not a regular file leaves the stream unopened. The header read below then
    // gets 0 bytes, the header is invalidated and the recording is reported invalid.
    if (isRegularFile(filename)) {
        recording.open(filename, std::ios_base::in | std::ios_base::binary);
    }
    std::int64_t total = 0;
    // The file size is measured only when someone will see the progress.
    if (m_callback != nullptr) {
        total = recording ? getStreamSize(recording) : 0;
        report(m_callback, total, 0, kDecompressingLabel);
    }
    RecordingHeader& header = m_loaded.header;
    recording.read(reinterpret_cast<char*>(header.bytes()), kHeaderSize);
    const std::int64_t headerBytes = recording.gcount();
    report(m_callback, total, headerBytes, "");
    if (headerBytes < kHeaderSize) {
        // A header cut short cannot be told from one with zero version and event count.
        header.invalidate();
    }
    if (!header.hasMagic()) {
        recordInvalid();
        return StepResult::Failed;
    }
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    // A newer major version throws out of the whole load from here.
    checkVersion();

    // The header copy goes first, so offsets in the decompressed file count from its start, where
    // _readIndex and the extractors expect the index at kHeaderSize.
    if (!payload.open(kHeaderSize, static_cast<unsigned>(header.numEvents())) ||
        !payload.write(header.bytes(), kHeaderSize)) {
        return recordWriteFailure(payload.failedPath());
    }
    const StepResult inflated = _inflatePayload(recording, payload, total, headerBytes);
    // A cancelled inflate is not Failed, so the decompressed file is still closed and Cancelled is
    // returned.
    if (inflated == StepResult::Failed) {
        return inflated;
    }
    report(m_callback, 1, 2, "");
    if (!payload.closeDecompressed()) {
        return recordWriteFailure(payload.failedPath());
    }
    return inflated;
}

LocalArchiveLoader::StepResult LocalArchiveLoader::_inflatePayload(std::istream& recording,
                                                                   PayloadSplitter& payload,
                                                                   std::int64_t total,
                                                                   std::int64_t done) {
    // zlib is fed large blocks read straight from the file: fewer reads and inflate calls.
    InflatingInputStream inflating(recording, kRecordingReadBlock);
    // The same shared buffer later serves _readIndex, so nothing in it lasts from one step to the
    // next.
    unsigned char* const block = m_copyBuffer.data();
    while (inflating) {
        if (isCancelled()) {
            return StepResult::Cancelled;
        }
        // The last, short read still sets gcount, so its bytes are written before the loop ends.
        inflating.read(reinterpret_cast<char*>(block), kCopyBufferSize);
        const std::streamsize got = inflating.gcount();
        if (got > 0) {
            done += got;
            report(m_callback, total, done, "");
            if (!payload.write(block, static_cast<std::size_t>(got))) {
                return recordWriteFailure(payload.failedPath());
            }
        }
    }
    const InflatingStreamBuf& inflater = inflating.inflater();
    // Truncated or corrupt compressed data is not an error here. What was inflated is kept, and
    // the later size checks against payload.size() catch records past its end.
    if (inflater.zlibResult() != Z_STREAM_END) {
        qDebug("WARNING: the compressed data of %s ended with zlib result %s (%s) before its end; "
               "loading what was inflated",
               m_filename.c_str(), zlibResultName(inflater.zlibResult()),
               inflater.zlibMessage() != nullptr ? inflater.zlibMessage() : "no message");
    }
    return StepResult::Done;
}

void LocalArchiveLoader::checkVersion() {
    // The high bits hold the major version and the low 6 bits the minor. Version 131 gives 131>>6
    // = 2 and 131&63 = 3.
    const unsigned major = static_cast<unsigned>(m_loaded.header.version()) >> 6;
    const unsigned minor = static_cast<unsigned>(m_loaded.header.version()) & 0x3Fu;
    if (major > ARCHIVE_FORMAT_MAJOR) {
        throwRuntimeError(kNewerMajorMessage);
    }
    // A newer minor version only sets a flag, and only when there is a callback.
    if (major == ARCHIVE_FORMAT_MAJOR && minor > ARCHIVE_FORMAT_MINOR && m_callback != nullptr) {
        m_callback->m_newerMinorVersion = true;
    }
}

// Reads the index from the decompressed file, checks the sizes it declares against the inflated
// size and completes the records' and the media's files, which the inflate pass has written.
LocalArchiveLoader::StepResult
LocalArchiveLoader::_readIndexAndExtract(const TempFile& decompressed, PayloadSplitter& payload,
                                         bool indexOnly) {
    RawFile in;
    // The decompressed file must hold at least the header copy.
    if (!in.openForReading(decompressed.m_name) || in.size() < kHeaderSize) {
        recordInvalid();
        return StepResult::Failed;
    }
    IndexReader reader;
    // A cancelled index read still has the sizes of the entries read so far checked.
    if (_readIndex(in, reader) == StepResult::Failed) {
        return StepResult::Failed;
    }
    const std::uint64_t totalEventBytes = reader.totalRecordBytes();
    const std::int64_t inflatedSize = payload.size();
    // The check is against the whole inflated size, header and index included, so it is only a
    // coarse bound. For example, 5000 declared bytes in a 1000-byte payload abandons the load.
    // Both extractions are then skipped and the file paths stay empty.
    if (totalEventBytes > static_cast<std::uint64_t>(inflatedSize) || reader.offsetsOverflow()) {
        recordError(m_callback,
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
    // An index-only load completes no extracted file, so recordsFile and mediaFile stay empty.
    if (indexOnly) {
        return StepResult::Done;
    }
    const StepResult records =
        _extractEventData(payload.eventData(), inflatedSize, totalEventBytes);
    // RecordsCutShort is not Failed, so the media is still extracted after it.
    if (records == StepResult::Failed || isCancelled()) {
        return records;
    }
    return _extractMediaData(payload.mediaData(), inflatedSize, totalEventBytes);
}

// Reads the index entries that follow the header copy, a block at a time. Failed when an entry
// is missing: the recording is invalid, and the index keeps the entries read before it.
LocalArchiveLoader::StepResult LocalArchiveLoader::_readIndex(const RawFile& in,
                                                              IndexReader& reader) {
    const auto numEvents = static_cast<unsigned>(m_loaded.header.numEvents());
    // Capping the reservation by the entries the file can hold keeps a header that claims millions
    // of events over a small file from reserving that much.
    const std::int64_t entriesInFile = (in.size() - kHeaderSize) / IndexReader::kEntrySize;
    std::vector<IndexEntry>& index = m_loaded.index;
    index.reserve(static_cast<std::size_t>(std::min<std::int64_t>(numEvents, entriesInFile)));
    report(m_callback, numEvents, 0, kReadingIndexLabel);

    const unsigned char* const block = m_copyBuffer.data();
    std::int64_t position = kHeaderSize;
    std::size_t blockSize = 0;
    std::size_t used = 0;
    for (unsigned i = 0; i < numEvents && !isCancelled(); ++i) {
        report(m_callback, numEvents, i + 1, kReadingIndexLabel);
        if (used == blockSize) {
            // The refill asks for the bytes of the remaining entries, capped at the buffer size.
            const std::size_t wanted = std::min<std::size_t>(
                std::size_t{numEvents - i} * IndexReader::kEntrySize, kCopyBufferSize);
            blockSize = in.readUpTo(position, m_copyBuffer.data(), wanted);
            position += static_cast<std::int64_t>(blockSize);
            used = 0;
        }
        // A read that ends inside an entry, or returns nothing, makes the recording invalid.
        if (blockSize - used < IndexReader::kEntrySize) {
            recordInvalid();
            return StepResult::Failed;
        }
        index.push_back(reader.next(block + used));
        used += IndexReader::kEntrySize;
        // The duration is the time of the last entry read, so a cancelled or failed read still
        // leaves a duration.
        m_loaded.duration = index.back().time;
    }
    return isCancelled() ? StepResult::Cancelled : StepResult::Done;
}

// Checks the records, which lie back to back behind the index, against the inflated size and
// completes their file with them, record by record as far as they were inflated.
LocalArchiveLoader::StepResult
LocalArchiveLoader::_extractEventData(ExtractedFileWriter& out, std::int64_t inflatedSize,
                                      std::uint64_t totalEventBytes) {
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    const std::int64_t start =
        kHeaderSize + std::int64_t{IndexReader::kEntrySize} * m_loaded.header.numEvents();
    report(m_callback, static_cast<std::int64_t>(totalEventBytes), 0, kExtractingEventsLabel);
    if (!out.isOpen()) {
        return recordWriteFailure(out.path());
    }
    std::int64_t position = start;
    StepResult result = StepResult::Done;
    for (const IndexEntry& entry : m_loaded.index) {
        if (isCancelled()) {
            result = StepResult::Cancelled;
            break;
        }
        // With position 900, size 200 and inflatedSize 1000, the sum 1100 is past the end. Only
        // the records before this one are kept.
        if (entry.size > inflatedSize || position + entry.size > inflatedSize) {
            recordError(m_callback, kRecordsOverrunMessage);
            result = StepResult::RecordsCutShort;
            break;
        }
        position += entry.size;
        report(m_callback, static_cast<std::int64_t>(totalEventBytes), position - start, "");
    }
    // Even when cancelled or cut short, the file is completed with the bytes of the records
    // accepted so far.
    if (!out.complete(position - start)) {
        return recordWriteFailure(out.path());
    }
    m_loaded.recordsFile = out.path();
    return result;
}

// Reports the media, everything behind the records, block by block, and completes its file with
// the blocks reported.
LocalArchiveLoader::StepResult
LocalArchiveLoader::_extractMediaData(ExtractedFileWriter& out, std::int64_t inflatedSize,
                                      std::uint64_t totalEventBytes) {
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    const std::int64_t start = kHeaderSize +
                               std::int64_t{IndexReader::kEntrySize} * m_loaded.header.numEvents() +
                               static_cast<std::int64_t>(totalEventBytes);
    // A start past the inflated end clamps to 0. The loop is then skipped and the media file is
    // completed empty.
    const std::int64_t remaining = std::max<std::int64_t>(inflatedSize - start, 0);
    report(m_callback, remaining, 0, kExtractingMediaLabel);
    if (isCancelled()) {
        return StepResult::Cancelled;
    }
    if (!out.isOpen()) {
        return recordWriteFailure(out.path());
    }
    std::int64_t done = 0;
    // The media bytes were already written during the inflate, so this loop only advances progress
    // in block steps. A cancel leaves done short of remaining.
    while (done < remaining && !isCancelled()) {
        done += std::min<std::int64_t>(remaining - done, kCopyBufferSize);
        report(m_callback, remaining, done, "");
    }
    if (!out.complete(done)) {
        return recordWriteFailure(out.path());
    }
    report(m_callback, remaining, remaining, "");
    m_loaded.mediaFile = out.path();
    return done < remaining ? StepResult::Cancelled : StepResult::Done;
}

bool LocalArchiveLoader::isCancelled() const {
    // The flag is read through a reference, so a progress callback that sets it is seen at the
    // next check.
    return m_cancelled;
}

void LocalArchiveLoader::recordInvalid() {
    // A cancelled load records no invalid-recording error.
    if (!isCancelled()) {
        recordError(m_callback, kInvalidMessage);
    }
}

// Returns Failed so that a caller can end a step with return recordWriteFailure(...).
LocalArchiveLoader::StepResult LocalArchiveLoader::recordWriteFailure(const std::string& path) {
    qCDebug(lcOmbrevia, "LocalArchive: could not write the temporary file %s: %s", path.c_str(),
            std::strerror(errno));
    recordError(m_callback, kWriteFailedMessage);
    return StepResult::Failed;
}
