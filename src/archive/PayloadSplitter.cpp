/*
 * Routes each chunk of the inflated stream by its running offset m_size: bytes before m_indexEnd
 * go to the decompressed file, and those from m_indexStart on are also parsed as index entries.
 * Bytes up to recordsEnd go to the event-data file, and all later bytes go to the media-data file.
 * open must run first, since it fixes where the index ends from the event count. A failed write or
 * close records its file through failed, and the caller then reads it from failedPath.
 */
#include "archive/PayloadSplitter.h"

#include <algorithm>
#include <cstring>
#include <utility>

PayloadSplitter::PayloadSplitter(std::string decompressedPath, std::string eventDataPath,
                                 std::string mediaDataPath)
    : m_decompressedPath(std::move(decompressedPath)), m_eventData(std::move(eventDataPath)),
      m_mediaData(std::move(mediaDataPath)) {}

bool PayloadSplitter::open(std::int64_t indexStart, unsigned numEvents) {
    m_indexStart = indexStart;
    // Computed in 64 bits so a large unsigned count cannot overflow. For example, with indexStart
    // 14 and 3 events, the index ends 3 × kEntrySize bytes after offset 14.
    m_indexEnd = indexStart + std::int64_t{IndexReader::kEntrySize} * numEvents;
    if (!m_decompressed.openForWriting(m_decompressedPath)) {
        return failed(m_decompressedPath);
    }
    // The results of these two opens are not checked here.
    m_eventData.open();
    m_mediaData.open();
    return true;
}

bool PayloadSplitter::write(const unsigned char* data, std::size_t length) {
    while (length > 0) {
        std::size_t part = length;
        bool written = true;
        // part is clamped to the current region, so a chunk that straddles a boundary is split and
        // the loop routes the rest. For example, with m_size 90, m_indexEnd 100 and length 30, 10
        // bytes go to the index and the next pass sends 20 to the records.
        if (m_size < m_indexEnd) {
            part = static_cast<std::size_t>(std::min<std::int64_t>(part, m_indexEnd - m_size));
            written = writeIndexPart(data, part);
        } else if (m_size < recordsEnd()) {
            part = static_cast<std::size_t>(std::min<std::int64_t>(part, recordsEnd() - m_size));
            // failed records the path and yields false, which ends the loop below.
            written = m_eventData.write(data, part) || failed(m_eventData.path());
        } else {
            written = m_mediaData.write(data, part) || failed(m_mediaData.path());
        }
        if (!written) {
            return false;
        }
        m_size += static_cast<std::int64_t>(part);
        data += part;
        length -= part;
    }
    return true;
}

bool PayloadSplitter::closeDecompressed() {
    return m_decompressed.close() || failed(m_decompressedPath);
}

// Valid once the whole index has passed.
std::int64_t PayloadSplitter::recordsEnd() const {
    return m_indexEnd + static_cast<std::int64_t>(m_index.totalRecordBytes());
}

// Bytes that lie before the end of the index: the header copy, then index entries.
bool PayloadSplitter::writeIndexPart(const unsigned char* data, std::size_t length) {
    // The number of bytes in this chunk that still belong to the header copy. It is 0 once past
    // indexStart and the whole length when the chunk is all header. For example, indexStart 14,
    // m_size 10 and length 20 give 4 header bytes and 16 entry bytes.
    const auto headerPart = static_cast<std::size_t>(
        std::clamp<std::int64_t>(m_indexStart - m_size, 0, static_cast<std::int64_t>(length)));
    readIndexEntries(data + headerPart, length - headerPart);
    // The whole chunk, header bytes included, goes to the decompressed file.
    return m_decompressed.write(data, length) || failed(m_decompressedPath);
}

void PayloadSplitter::readIndexEntries(const unsigned char* data, std::size_t length) {
    while (length > 0) {
        // With no partial entry pending, whole entries are read straight from the chunk without
        // copying.
        if (m_entryBytes == 0 && length >= IndexReader::kEntrySize) {
            m_index.next(data);
            data += IndexReader::kEntrySize;
            length -= IndexReader::kEntrySize;
            continue;
        }
        // Otherwise bytes gather in m_entry until one entry is complete. With 5 bytes held, up to
        // kEntrySize − 5 more are taken.
        const std::size_t taken = std::min(length, IndexReader::kEntrySize - m_entryBytes);
        std::memcpy(m_entry + m_entryBytes, data, taken);
        m_entryBytes += taken;
        data += taken;
        length -= taken;
        if (m_entryBytes == IndexReader::kEntrySize) {
            m_index.next(m_entry);
            m_entryBytes = 0;
        }
    }
}

// Always returns false, so it can end a `write(...) || failed(...)` expression.
bool PayloadSplitter::failed(const std::string& path) {
    m_failedPath = path;
    return false;
}
