#include "archive/IndexReader.h"

IndexEntry IndexReader::next(const unsigned char* entryBytes) {
    const unsigned delta = (static_cast<unsigned>(entryBytes[0]) << 2) | (entryBytes[1] >> 6);
    IndexEntry entry;
    entry.eventNum = m_count++;
    m_ticks += delta;
    entry.time = m_ticks * kSecondsPerTick;
    entry.type = entryBytes[1] & 0x3Fu;
    entry.size = (static_cast<unsigned>(entryBytes[2]) << 16) |
                 (static_cast<unsigned>(entryBytes[3]) << 8) | entryBytes[4];
    entry.offset = static_cast<unsigned>(m_totalSize);
    m_totalSize += entry.size;
    entry.supersededBy = (static_cast<unsigned>(entryBytes[5]) << 16) |
                         (static_cast<unsigned>(entryBytes[6]) << 8) | entryBytes[7];
    return entry;
}
