#pragma once

#include "archive/Archive.h"

#include <cstdint>
#include <istream>
#include <string>

class ExtractedFileWriter;
class IndexReader;
class LocalArchive;
class PayloadSplitter;
class RawFile;
class TempFile;

// One load of a LocalArchive from its recording file, with its progress reports: checks the
// header and the format version, inflates the payload in one pass into a decompressed file and
// the archive's record and media files, reads the index from the first, checks the sizes it
// declares and completes the other two, which the archive then serves. The archive's cancel flag
// stops the load at its next check; what the load has filled in by then stays in the archive.
class LocalArchiveLoader {
public:
    LocalArchiveLoader(LocalArchive& archive, Archive::ProgressCallback* callback);

    LocalArchiveLoader(const LocalArchiveLoader&) = delete;
    LocalArchiveLoader& operator=(const LocalArchiveLoader&) = delete;

    // The load of the archive's file, whose header the archive has invalidated.
    void _loadArchiveFile(bool indexOnly);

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

    LocalArchive& m_archive;
    Archive::ProgressCallback* m_callback; // may be null
};
