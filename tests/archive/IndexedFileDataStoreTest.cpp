/*
 * Tests IndexedFileDataStore, which appends every inserted stream range to one backing file and
 * indexes it by records of stream offset, length and file offset, kept in order of arrival. The
 * fixture's records() flattens m_store.index() into tuples so a whole index compares in one
 * EXPECT, and fileBytes() reads the backing file from the directory m_tmp guards. Tests insert
 * ranges through helpers, then check the index, the raw file and what read() returns for a stream
 * range.
 */
#include "archive/IndexedFileDataStore.h"

#include "FileSizeLimit.h"
#include "PieceDevice.h"
#include "StoreTestBytes.h"
#include "TempDirGuard.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace {

using Record = std::tuple<unsigned, unsigned, std::uint64_t>;

class IndexedFileDataStoreTest : public testing::Test {
protected:
    // Tuples are (offset, length, fileOffset) in index order; {0, 150, 0} means 150 stream bytes
    // from offset 0, stored at the file's start.
    std::vector<Record> records() const {
        std::vector<Record> result;
        for (const auto& record : m_store.index()) {
            result.emplace_back(record.offset, record.length, record.fileOffset);
        }
        return result;
    }

    QByteArray fileBytes() const { return onlyFileBytes(m_tmp, "tempAV_ifds"); }

    // Declared before m_store so the guard is constructed first and destroyed last, around the
    // whole life of the store's file.
    TempDirGuard m_tmp;
    IndexedFileDataStore m_store;
};

TEST_F(IndexedFileDataStoreTest, RangeContinuingTheLastArrivalExtendsItsRecord) {
    insertStream(m_store, 0, 100);
    // 100..150 continues the record that just arrived, so that record grows to {0, 150, 0} instead
    // of a second record being added.
    insertStream(m_store, 100, 50);
    EXPECT_EQ(records(), (std::vector<Record>{{0, 150, 0}}));
}

TEST_F(IndexedFileDataStoreTest, RangesAreKeptInOrderOfArrival) {
    insertStream(m_store, 0, 100);
    insertStream(m_store, 200, 100);
    insertStream(m_store, 100, 100);
    // Each range lands at the file's end: the one at 200 gets file offset 100, the one at 100 file
    // offset 200. A read of 150..250 takes 50 bytes from file offset 250 and 50 from file offset
    // 100.
    EXPECT_EQ(records(), (std::vector<Record>{{0, 100, 0}, {200, 100, 100}, {100, 100, 200}}));
    EXPECT_EQ(fileBytes(), streamBytes(0, 100) + streamBytes(200, 100) + streamBytes(100, 100));
    EXPECT_EQ(readBytes(m_store, 0, 300), streamBytes(0, 300));
    EXPECT_EQ(readBytes(m_store, 150, 100), streamBytes(150, 100));
}

TEST_F(IndexedFileDataStoreTest, RangeInsertedAgainIsAppendedAndTheFirstArrivalServes) {
    insertBytes(m_store, 0, QByteArray(100, 'a'));
    insertBytes(m_store, 50, QByteArray(100, 'b'));
    insertBytes(m_store, 0, QByteArray(200, 'c'));
    // Overlapping ranges are still appended whole, 100 + 100 + 200 = 400 file bytes. Reading
    // 0..200 takes 0..100 from 'a', 100..150 from the 'b' record, whose first 50 bytes 'a' already
    // covers, and 150..200 from 'c'.
    EXPECT_EQ(records(), (std::vector<Record>{{0, 100, 0}, {50, 100, 100}, {0, 200, 200}}));
    EXPECT_EQ(fileBytes().size(), 400);
    EXPECT_EQ(readBytes(m_store, 0, 200),
              QByteArray(100, 'a') + QByteArray(50, 'b') + QByteArray(50, 'c'));
}

TEST_F(IndexedFileDataStoreTest, ShortReadOfALongRecordCopiesOnlyWhatIsAsked) {
    insertStream(m_store, 0, 50000);
    PieceDevice dst;
    dst.open(QIODevice::WriteOnly);
    EXPECT_EQ(m_store.read(0, 10, &dst), 10);
    // A single piece of 10 bytes: the read writes only the asked part of the 50000-byte record, in
    // one write.
    EXPECT_EQ(dst.pieces(), (std::vector<qint64>{10}));
}

// A failed insert leaves no record and no bytes behind, so a retry reads back exactly.
TEST_F(IndexedFileDataStoreTest, FailedInsertFollowedByRetryReadsBackExactly) {
    insertStream(m_store, 0, 100);
    // A source with 50 bytes and one with none both fail as a read error.
    EXPECT_EQ(insertError(m_store, 100, QByteArray(50, 'x'), 100), "Error reading incoming data");
    EXPECT_EQ(insertError(m_store, 100, QByteArray(), 100), "Error reading incoming data");
    {
        // The limit lets the file reach only 150 bytes, so 100 more after the existing 100 cannot
        // fit; leaving the scope lifts it before the retry.
        FileSizeLimit limit(150);
        EXPECT_EQ(insertError(m_store, 100, QByteArray(100, 'y'), 100), "File too large");
    }
    EXPECT_EQ(records(), (std::vector<Record>{{0, 100, 0}}));
    EXPECT_EQ(fileBytes().size(), 100);
    EXPECT_FALSE(m_store.isAvailable(100, 1));

    insertStream(m_store, 100, 100);
    // The retry continues the only record, so it grows to 200 bytes as if the failures had left no
    // trace.
    EXPECT_EQ(records(), (std::vector<Record>{{0, 200, 0}}));
    EXPECT_EQ(readBytes(m_store, 100, 100), streamBytes(100, 100));
    EXPECT_EQ(readBytes(m_store, 0, 200), streamBytes(0, 200));
}

TEST_F(IndexedFileDataStoreTest, ReadCrossesThousandsOfRecords) {
    constexpr unsigned kRecords = 3000;
    // Counting down inserts 8997..9000 first, then each range ends where the previous one began;
    // none continues the last arrival, so all 3000 stay separate records.
    for (unsigned i = kRecords; i-- > 0;) {
        insertStream(m_store, i * 3, 3);
    }
    EXPECT_EQ(m_store.index().size(), kRecords);
    EXPECT_EQ(readBytes(m_store, 0, kRecords * 3), streamBytes(0, kRecords * 3));
    // 1000..5000 starts and ends inside records and walks 1334 of them, from the one at 999 to the
    // one at 4998.
    EXPECT_EQ(readBytes(m_store, 1000, 4000), streamBytes(1000, 4000));
}

// Reads between inserts see every byte inserted before them, also once the file has grown far
// past the part of it that an earlier read could see.
TEST_F(IndexedFileDataStoreTest, ReadsBetweenInsertsSeeTheWholeGrowingFile) {
    constexpr unsigned kChunk = 700000;
    const unsigned order[] = {3, 0, 5, 1, 4, 2};
    unsigned inserted = 0;
    for (unsigned chunk : order) {
        insertStream(m_store, chunk * kChunk, kChunk);
        inserted += kChunk;
        SCOPED_TRACE(chunk);
        // The checked bytes are the last 5000 of the chunk just inserted, so they always sit at
        // the very end of the file as it grows to 4200000 bytes.
        EXPECT_EQ(readBytes(m_store, chunk * kChunk + kChunk - 5000, 5000),
                  streamBytes(chunk * kChunk + kChunk - 5000, 5000));
    }
    EXPECT_EQ(fileBytes().size(), inserted);
    EXPECT_EQ(readBytes(m_store, 0, 6 * kChunk), streamBytes(0, 6 * kChunk));
}

} // namespace
