#pragma once

#include "archive/ExtractedFileWriter.h"
#include "archive/IndexReader.h"
#include "archive/RawFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Sends the bytes of an inflated recording, from its header copy on, to the files a load makes
// of them as they stream out of zlib: the header copy and the event index to the decompressed
// file, the records behind the index to the event-data file and everything behind the records
// to the media-data file. The index is as long as the header's event count says, and its
// entries give the records' total size as they pass, so each boundary is known before the
// bytes behind it arrive.
class PayloadSplitter {
public:
    PayloadSplitter(std::string decompressedPath, std::string eventDataPath,
                    std::string mediaDataPath);

    // Opens the three files for an index of numEvents entries that starts at indexStart. False
    // when the decompressed file cannot be opened; an extracted file that cannot be opened
    // fails when its step completes it.
    bool open(std::int64_t indexStart, unsigned numEvents);
    // Writes the next bytes to the files they belong in. False when a write fails.
    bool write(const unsigned char* data, std::size_t length);
    bool closeDecompressed();
    // The file a failed write or close was meant for.
    const std::string& failedPath() const { return m_failedPath; }

    // The bytes written so far: the size of one file that held them all.
    std::int64_t size() const { return m_size; }
    ExtractedFileWriter& eventData() { return m_eventData; }
    ExtractedFileWriter& mediaData() { return m_mediaData; }

private:
    std::int64_t recordsEnd() const;
    bool writeIndexPart(const unsigned char* data, std::size_t length);
    void readIndexEntries(const unsigned char* data, std::size_t length);
    bool failed(const std::string& path);

    std::string m_decompressedPath;
    RawFile m_decompressed;
    ExtractedFileWriter m_eventData;
    ExtractedFileWriter m_mediaData;
    std::string m_failedPath;

    std::int64_t m_indexStart = 0;
    std::int64_t m_indexEnd = 0;
    std::int64_t m_size = 0;
    IndexReader m_index;
    // The bytes of an index entry split between two writes.
    unsigned char m_entry[IndexReader::kEntrySize] = {};
    std::size_t m_entryBytes = 0;
};
