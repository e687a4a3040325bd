/*
 * Serves one recording: the header fields, its records and its media ranges. The 14-byte header
 * holds 5 bytes of magic, a 2-byte version at offset 5, a 4-byte CRC at offset 7 and a 3-byte
 * event count at offset 11. A load clears the cancel flag and the magic, then hands the work to
 * LocalArchiveLoader. Records are read by offset from the mapped records file and media from the
 * open media file, each range first checked against that file's size.
 */
#include "archive/LocalArchive.h"

#include "archive/ArchiveFormat.h"
#include "archive/BigEndian.h"
#include "archive/DiagnosticLog.h"
#include "archive/LocalArchiveLoader.h"

#include <algorithm>
#include <cstring>

namespace {

const char* const kLoadingTitle = "Loading recording...";

} // namespace

// The copy buffer is sized kCopyBufferSize because the loader's constructor asserts at least that
// many bytes.
LocalArchive::LocalArchive()
    : m_eventDataFile(".temp_data_file", true), m_mediaDataFile(".temp_media_file", true),
      m_copyBuffer(kCopyBufferSize, false, 0) {}

LocalArchive::~LocalArchive() = default;

// True only while the first ARCHIVE_MAGIC_SIZE header bytes equal the magic.
bool LocalArchive::isValid() {
    return std::memcmp(m_header, ARCHIVE_MAGIC, ARCHIVE_MAGIC_SIZE) == 0;
}

// Zeroing the magic is enough to make isValid false.
void LocalArchive::invalidate() {
    std::memset(m_header, 0, ARCHIVE_MAGIC_SIZE);
}

int LocalArchive::getVersion() {
    return static_cast<int>(readBigEndianUnsigned(2, m_header, 5));
}

unsigned LocalArchive::getCrc() {
    return readBigEndian32(m_header, 7);
}

// Three bytes, so the count is at most 16777215 and always fits an int.
int LocalArchive::getNumEvents() {
    return static_cast<int>(readBigEndianUnsigned(3, m_header, 11));
}

void LocalArchive::load(ProgressCallback* callback, bool indexOnly) {
    qCDebug(lcOmbrevia, "In LocalArchive::load(callback)");
    m_cancelled = false;
    if (callback != nullptr) {
        callback->setTitle(kLoadingTitle);
        attachProgressCallback(callback);
    }
    // Invalidating before anything else means a load with no filename, or one that stops early,
    // leaves isValid false.
    invalidate();
    if (m_filename.empty()) {
        return;
    }
    LocalArchiveLoader(*this, callback)._loadArchiveFile(indexOnly);
}

// The filename is kept, so a later load(callback, indexOnly) reads the same file again.
void LocalArchive::load(std::string filename, ProgressCallback* callback, bool indexOnly) {
    m_filename = std::move(filename);
    load(callback, indexOnly);
}

// Loading from a URL does nothing here and reports 0.
int LocalArchive::load(const QString&, const QString&, int) {
    return 0;
}

double LocalArchive::getDuration() {
    return m_duration;
}

void LocalArchive::closeExtractedFiles() {
    m_eventData.unmap();
    m_mediaData.close();
    // With the size at 0, isInsideMediaData rejects every nonempty range after closing.
    m_mediaDataSize = 0;
}

void LocalArchive::openExtractedRecords() {
    m_eventData.map(m_eventDataFile.m_name);
}

void LocalArchive::openExtractedMedia() {
    m_mediaData.openForReading(m_mediaDataFile.m_name);
    // A negative size, one that cannot be told, is clamped to 0 so that every range check fails.
    m_mediaDataSize = std::max<std::int64_t>(m_mediaData.size(), 0);
}

bool LocalArchive::getEventData(unsigned eventNum, DataBuffer& data) {
    const IndexEntry* entry = getIndexEntry(eventNum);
    if (entry == nullptr) {
        return false;
    }
    // An empty record is a success that leaves data untouched.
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

// Every failure returns 0, and so does an empty record, so 0 alone does not tell them apart.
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
    // Closing comes first and always happens, and the result is false when either the copy or the
    // close failed.
    return out.close() && copied;
}

bool LocalArchive::isInsideEventData(const IndexEntry& entry) const {
    // Widening to 64 bits keeps the sum from wrapping. In 32 bits, offset 0xFFFFFFF0 plus size
    // 0x20 would give 0x10 and pass the check.
    return std::int64_t{entry.offset} + entry.size <= m_eventData.size();
}

bool LocalArchive::isInsideMediaData(unsigned offset, unsigned length) const {
    return std::int64_t{offset} + length <= m_mediaDataSize;
}
