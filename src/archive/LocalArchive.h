#pragma once

#include "archive/Archive.h"
#include "archive/DataBuffer.h"
#include "archive/LoadedRecording.h"
#include "archive/LocalArchiveLoader.h"
#include "archive/RawFile.h"
#include "archive/ReadOnlyMapping.h"
#include "archive/RecordingHeader.h"
#include "archive/TempFile.h"

#include <cstdint>
#include <string>

// The Archive of a recording file: a 14-byte header (magic, version word, CRC-32, event count)
// followed by one zlib stream holding the event index, the records back to back and the media
// data. A load (its steps are LocalArchiveLoader's) inflates the payload in one pass, the header
// copy and the index into a temporary file and the records and the media into two further
// temporary files; it then reads the index from the first, checks the sizes it declares and
// completes the other two, from which records and media ranges are then served by offset until
// the archive is destroyed.
class LocalArchive : public Archive {
public:
    static constexpr unsigned kHeaderSize = RecordingHeader::kSize;
    static constexpr unsigned kCopyBufferSize = LocalArchiveLoader::kCopyBufferSize;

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
    // Takes the header, the index and the duration a load returned, and serves the extracted
    // files it completed.
    void adopt(LoadedRecording loaded);
    void closeExtractedFiles();
    bool isInsideEventData(const IndexEntry& entry) const;
    bool isInsideMediaData(unsigned offset, unsigned length) const;

    std::string m_filename;
    TempFile m_eventDataFile;
    TempFile m_mediaDataFile;
    bool m_cancelled = false;
    DataBuffer m_copyBuffer;
    double m_duration = 0.0;
    RecordingHeader m_header;

    // The extracted files once written: the records mapped, the media kept open for reading.
    ReadOnlyMapping m_eventData;
    RawFile m_mediaData;
    std::int64_t m_mediaDataSize = 0;
};
