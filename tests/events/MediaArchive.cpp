/*
 * Media bytes accumulate in one buffer that is handed to the fake archive after each append; each
 * read is counted and can be cut short.
 */
#include "MediaArchive.h"

#include "archive/DataBuffer.h"

unsigned MediaArchive::addMedia(const QByteArray& bytes) {
    // The offset is the buffer size before the append: after 10 bytes, the next media starts at
    // 10.
    const auto offset = static_cast<unsigned>(m_media.size());
    m_media += bytes;
    setContents({}, {}, m_media);
    return offset;
}

void MediaArchive::getMediaData(unsigned offset, unsigned length, DataBuffer& data) {
    ++mediaReads;
    FakeArchive::getMediaData(offset, length, data);
    if (deliverAtMost >= 0 && data.size() > static_cast<unsigned>(deliverAtMost)) {
        data.resize(static_cast<unsigned>(deliverAtMost));
    }
}
