#pragma once

#include "archive/Archive.h"
#include "archive/DataBuffer.h"
#include "archive/RawFile.h"
#include "archive/ReadOnlyMapping.h"
#include "archive/TempFile.h"

#include <cstdint>
#include <istream>
#include <string>

class ExtractedFileWriter;
class IndexReader;
class PayloadSplitter;

// The Archive of a recording file: a 14-byte header (magic, version word, CRC-32, event count)
// followed by one zlib stream holding the event index, the records back to back and the media
// data. A load inflates the payload in one pass, the header copy and the index into a temporary
// file and the records and the media into two further temporary files; it then reads the index
// from the first, checks the sizes it declares and completes the other two, from which records
// and media ranges are then served by offset until the archive is destroyed.
class LocalArchive : public Archive {
public:
    static constexpr unsigned kHeaderSize = 14;
    static constexpr unsigned kCopyBufferSize = 512000;

    LocalArchive();
    ~LocalArchive() override;

    bool isValid() override;
    void invalidate() override;
    int getVersion() override;
    int getNumEvents() override;
    unsigned getCrc() override;

    void load(ProgressCallback* callback, bool indexOnly) override;
    void load(std::string filename, ProgressCallback* callback, bool indexOnly) override;
    int load(const QString& url, const QString& proxyHost, int proxyPort) override;

    double getDuration() override;
    // False, with data emptied, when the record cannot be read; false, with data unchanged, for
    // an event past the index. A record of size 0 gives true and leaves data as it was.
    bool getEventData(unsigned eventNum, DataBuffer& data) override;
    // Copies the record into buffer when it fits in length bytes; returns its size, else 0.
    int getEventData(unsigned eventNum, char* buffer, unsigned length) override;
    // Empties data when the range does not lie inside the media data or cannot be read; leaves it
    // as it was when no media data has been extracted.
    void getMediaData(unsigned offset, unsigned length, DataBuffer& data) override;
    // Copies the media range into the file that file names, block by block.
    bool saveMediaData(unsigned offset, unsigned length, TempFile& file) override;

    bool isCancelled() override { return m_cancelled; }
    void setCancelled(bool cancelled) override { m_cancelled = cancelled; }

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

    void _loadArchiveFile(ProgressCallback* callback, bool indexOnly);
    StepResult _decompressArchiveFile(PayloadSplitter& payload, ProgressCallback* callback);
    StepResult _inflatePayload(std::istream& recording, PayloadSplitter& payload,
                               std::int64_t total, std::int64_t done, ProgressCallback* callback);
    StepResult _readIndexAndExtract(const TempFile& decompressed, PayloadSplitter& payload,
                                    ProgressCallback* callback, bool indexOnly);
    StepResult _readIndex(const RawFile& in, IndexReader& reader, ProgressCallback* callback);
    StepResult _extractEventData(ExtractedFileWriter& out, std::int64_t inflatedSize,
                                 std::uint64_t totalEventBytes, ProgressCallback* callback);
    StepResult _extractMediaData(ExtractedFileWriter& out, std::int64_t inflatedSize,
                                 std::uint64_t totalEventBytes, ProgressCallback* callback);

    void checkVersion(ProgressCallback* callback);
    void recordInvalid(ProgressCallback* callback);
    StepResult recordWriteFailure(ProgressCallback* callback, const std::string& path);
    void closeExtractedFiles();
    bool isInsideEventData(const IndexEntry& entry) const;
    bool isInsideMediaData(unsigned offset, unsigned length) const;

    std::string m_filename;
    TempFile m_eventDataFile;
    TempFile m_mediaDataFile;
    bool m_cancelled = false;
    DataBuffer m_copyBuffer;
    double m_duration = 0.0;
    unsigned char m_header[kHeaderSize] = {};

    // The extracted files once written: the records mapped, the media kept open for reading.
    ReadOnlyMapping m_eventData;
    RawFile m_mediaData;
    std::int64_t m_mediaDataSize = 0;
};
