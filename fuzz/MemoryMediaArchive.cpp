/*
 * Copies a media range out of the held bytes, or clears the buffer when any of it lies past their
 * end.
 */
#include "MemoryMediaArchive.h"

#include "archive/DataBuffer.h"

void MemoryMediaArchive::getMediaData(unsigned offset, unsigned length, DataBuffer& data) {
    if (qsizetype(offset) + qsizetype(length) > m_media.size()) {
        data.clear();
        return;
    }
    data.setData(m_media.constData() + offset, length);
}
