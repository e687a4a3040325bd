#pragma once

#include "archive/Archive.h"
#include "archive/DataBuffer.h"
#include "archive/LoadedRecording.h"

#include <cstdint>
#include <istream>
#include <string>

class ExtractedFileWriter;
class IndexReader;
class PayloadSplitter;
class RawFile;
class TempFile;

// One load of a recording file, with its progress reports: checks the header and the format
// version, inflates the payload in one pass into a decompressed file and the files of the records
// and of the media, reads the index from the first, checks the sizes it declares and completes
// the other two. The cancel flag stops the load at its next check; what the load has read by then
// is what it returns.
class LocalArchiveLoader {
public:
    static constexpr unsigned kCopyBufferSize = 512000;

    // The file that filename names; cancelled is read at every check, so that a progress report
    // can set it. The load copies through copyBuffer, the caller's, of kCopyBufferSize bytes or
    // more.
    LocalArchiveLoader(std::string filename, Archive::ProgressCallback* callback,
                       const bool& cancelled, DataBuffer& copyBuffer);

    LocalArchiveLoader(const LocalArchiveLoader&) = delete;
    LocalArchiveLoader& operator=(const LocalArchiveLoader&) = delete;

    // Loads the recording, once, extracting its records into the file that recordsPath names and
    // its media into the one that mediaPath names (both made by their owner).
    LoadedRecording _loadArchiveFile(const std::string& recordsPath, const std::string& mediaPath,
                                     bool indexOnly);

private:
    // How a step of the load ended.
    enum class StepResult {
        Done,
        // The cancel flag stopped the step; what it had done stays.
        Cancelled,
        // A record runs past the decompressed file: the error is recorded, the records before it
        // were extracted, and the media is still extracted.
        RecordsCutShort,
        // An error was recorded; the steps that need this one's output are skipped and the load
        // ends with its closing log line.
        Failed,
        // The index declares more data than the recording holds: the error is recorded and the
        // load ends at once, without its closing log line.
        Abandoned,
    };

    StepResult _decompressArchiveFile(PayloadSplitter& payload);
    StepResult _inflatePayload(std::istream& recording, PayloadSplitter& payload,
                               std::int64_t total, std::int64_t done);
    StepResult _readIndexAndExtract(const TempFile& decompressed, PayloadSplitter& payload,
                                    bool indexOnly);
    StepResult _readIndex(const RawFile& in, IndexReader& reader);
    StepResult _extractEventData(ExtractedFileWriter& out, std::int64_t inflatedSize,
                                 std::uint64_t totalEventBytes);
    StepResult _extractMediaData(ExtractedFileWriter& out, std::int64_t inflatedSize,
                                 std::uint64_t totalEventBytes);

    bool isCancelled() const;
    void checkVersion();
    void recordInvalid();
    StepResult recordWriteFailure(const std::string& path);

    const std::string m_filename;
    Archive::ProgressCallback* const m_callback; // may be null
    const bool& m_cancelled;
    DataBuffer& m_copyBuffer;
    LoadedRecording m_loaded;
};
