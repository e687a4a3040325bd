#pragma once

#include "archive/IndexEntry.h"

#include <cstdint>

// Builds index entries from their 8-byte form with the running totals of one index read: the
// entry count, the time in ticks of 1/16 s and the sum of the record sizes, all from 0.
class IndexReader {
public:
    static constexpr unsigned kEntrySize = 8;
    static constexpr double kSecondsPerTick = 0.0625;

    IndexEntry next(const unsigned char* entryBytes);

    // The sum of all record sizes read so far, without wrapping. Above 0xFFFFFFFF the index
    // cannot describe real event data and is corrupt.
    std::uint64_t totalRecordBytes() const { return m_totalSize; }
    bool offsetsOverflow() const { return m_totalSize > 0xFFFFFFFFull; }

private:
    unsigned m_count = 0;
    unsigned m_ticks = 0;
    std::uint64_t m_totalSize = 0;
};
