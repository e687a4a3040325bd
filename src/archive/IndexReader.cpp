/*
 * Decodes one 8-byte entry and advances the running totals.
 */
#include "archive/IndexReader.h"

#include "archive/BigEndian.h"

IndexEntry IndexReader::next(const unsigned char* entryBytes) {
    // The first byte and the top two bits of the second form a 10-bit tick delta: 0x01, 0x80 gives
    // 4 + 2 = 6 ticks.
    const unsigned delta = (static_cast<unsigned>(entryBytes[0]) << 2) | (entryBytes[1] >> 6);
    IndexEntry entry;
    entry.eventNum = m_count++;
    m_ticks += delta;
    entry.time = m_ticks * kSecondsPerTick;
    entry.type = entryBytes[1] & 0x3Fu;
    entry.size = readBigEndianUnsigned(3, entryBytes, 2);
    entry.offset = static_cast<unsigned>(m_totalSize);
    m_totalSize += entry.size;
    entry.supersededBy = readBigEndianUnsigned(3, entryBytes, 5);
    return entry;
}
