/*
 * Checks IndexReader, which turns 8-byte index entries into IndexEntry values and keeps running
 * totals: event number, time and offset, each starting at zero in a new reader.
 * RecordingWriter::encodeIndexEntry builds the entries. Further cases check that a total beyond 32
 * bits is reported rather than wrapped, and the range that hasSuperseder accepts.
 */
#include "archive/IndexReader.h"

#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<IndexEntry> readAll(const QByteArray& index) {
    IndexReader reader;
    std::vector<IndexEntry> entries;
    // Only whole 8-byte entries are read; a trailing partial entry is ignored.
    for (qsizetype at = 0; at + 8 <= index.size(); at += 8) {
        entries.push_back(
            reader.next(reinterpret_cast<const unsigned char*>(index.constData() + at)));
    }
    return entries;
}

TEST(IndexReader, DecodesTheEntryBytes) {
    const std::vector<IndexEntry> entries = readAll(QByteArray::fromHex("04C6000100000005"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_DOUBLE_EQ(entries[0].time, 19 * 0.0625);
    EXPECT_EQ(entries[0].type, 6u);
    EXPECT_EQ(entries[0].size, 256u);
    EXPECT_EQ(entries[0].supersededBy, 5u);
    // The first entry has offset 0 and event number 0, because the totals start at zero.
    EXPECT_EQ(entries[0].offset, 0u);
    EXPECT_EQ(entries[0].eventNum, 0u);
}

TEST(IndexReader, RunningTotals) {
    struct Row {
        unsigned delta;
        unsigned size;
        double time;
        unsigned offset;
    };
    // Time advances by delta/16: 16 adds 1.0, and 1023 adds 63.9375 to reach 64.9375. Each offset
    // is the sum of the earlier sizes: 0, 10, 10, 17.
    const std::vector<Row> rows = {
        {0, 10, 0.0, 0}, {16, 0, 1.0, 10}, {1023, 7, 64.9375, 10}, {0, 1, 64.9375, 17}};
    QByteArray index;
    for (const Row& row : rows) {
        index += RecordingWriter::encodeIndexEntry(row.delta, 63, row.size, 0);
    }
    const std::vector<IndexEntry> entries = readAll(index);
    ASSERT_EQ(entries.size(), rows.size());
    for (unsigned i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(entries[i].eventNum, i);
        EXPECT_DOUBLE_EQ(entries[i].time, rows[i].time) << i;
        EXPECT_EQ(entries[i].offset, rows[i].offset) << i;
        EXPECT_EQ(entries[i].type, 63u);
    }
}

TEST(IndexReader, EveryReadStartsFromZero) {
    const QByteArray index = RecordingWriter::encodeIndexEntry(16, 1, 5, 0) +
                             RecordingWriter::encodeIndexEntry(16, 2, 5, 0);
    // readAll makes a new reader on each call, so the second pass starts again from zero.
    const std::vector<IndexEntry> first = readAll(index);
    const std::vector<IndexEntry> second = readAll(index);
    EXPECT_EQ(second[0].eventNum, 0u);
    EXPECT_DOUBLE_EQ(second[1].time, first[1].time);
    EXPECT_EQ(second[1].offset, 5u);
}

TEST(IndexReader, SizesBeyond32BitsAreReportedNotWrapped) {
    IndexReader reader;
    // 256 entries of 0xFFFFFF total 4,294,967,040, which still fits in 32 bits; the 257th brings
    // the total to 4,311,744,255, setting the flag while the 64-bit total stays exact.
    const QByteArray maxSize = RecordingWriter::encodeIndexEntry(0, 1, 0xFFFFFF, 0);
    const auto* bytes = reinterpret_cast<const unsigned char*>(maxSize.constData());
    for (int i = 0; i < 256; ++i) {
        reader.next(bytes);
    }
    EXPECT_FALSE(reader.offsetsOverflow());
    reader.next(bytes);
    EXPECT_TRUE(reader.offsetsOverflow());
    EXPECT_EQ(reader.totalRecordBytes(), 257ull * 0xFFFFFF);
}

TEST(IndexEntry, SupersededByNamesOnlyALaterEntry) {
    struct Case {
        unsigned eventNum;
        unsigned supersededBy;
        bool superseded;
    };
    // With ten entries, hasSuperseder is true only for a superseder after event 2 and before 10,
    // so 3 and 9 count, while 2, 10 and 0xFFFFFF do not.
    for (const Case& c : {Case{2, 0, false}, Case{2, 1, false}, Case{2, 2, false}, Case{2, 3, true},
                          Case{2, 9, true}, Case{2, 10, false}, Case{2, 0xFFFFFF, false}}) {
        IndexEntry entry;
        entry.eventNum = c.eventNum;
        entry.supersededBy = c.supersededBy;
        EXPECT_EQ(entry.hasSuperseder(10), c.superseded) << c.supersededBy;
    }
}

} // namespace
