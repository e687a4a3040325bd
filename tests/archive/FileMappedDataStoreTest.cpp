/*
 * Checks what is particular to FileMappedDataStore: stream offsets are offsets in one temporary
 * file, reads copy in 10240-byte blocks, a source shorter than its range raises "Invalid data",
 * and write failures under a file size limit raise errors. It also checks how far offsets are
 * treated with and without a declared size. In every failing case the range must stay unavailable
 * and the store must still accept good inserts afterwards.
 */
#include "archive/FileMappedDataStore.h"

#include "FileSizeLimit.h"
#include "MemoryLimit.h"
#include "PieceDevice.h"
#include "StoreTestBytes.h"
#include "TempDirGuard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

class FileMappedDataStoreTest : public testing::Test {
protected:
    // Returns the bytes of the file that onlyFileBytes finds in the guard's directory for the
    // prefix tempAV_fmds.
    QByteArray fileBytes() const { return onlyFileBytes(m_tmp, "tempAV_fmds"); }

    TempDirGuard m_tmp;
    FileMappedDataStore m_store;
};

TEST_F(FileMappedDataStoreTest, StreamOffsetsAreFileOffsets) {
    m_store.setStreamSize(1u << 20);
    // Writing at 5000 makes the file 5100 bytes long; the bytes below 5000 are filler and are not
    // available.
    insertStream(m_store, 5000, 100);
    QByteArray bytes = fileBytes();
    ASSERT_EQ(bytes.size(), 5100);
    EXPECT_EQ(bytes.mid(5000), streamBytes(5000, 100));
    EXPECT_FALSE(m_store.isAvailable(0, 1));

    insertStream(m_store, 0, 5000);
    // A later insert overwrites bytes that are already held, here 10 to 30, without changing the
    // file size.
    insertBytes(m_store, 10, QByteArray(20, 'z'));
    bytes = fileBytes();
    EXPECT_EQ(bytes.size(), 5100);
    EXPECT_EQ(bytes.mid(10, 20), QByteArray(20, 'z'));
    EXPECT_EQ(readBytes(m_store, 0, 5100),
              streamBytes(0, 10) + QByteArray(20, 'z') + streamBytes(30, 5070));
}

TEST_F(FileMappedDataStoreTest, CopiesGoThroughBlocksOf10240Bytes) {
    insertStream(m_store, 0, 50000);
    PieceDevice dst;
    dst.open(QIODevice::WriteOnly);
    EXPECT_EQ(m_store.read(100, 25000, &dst), 25000);
    // 25000 = 10240 + 10240 + 4520.
    EXPECT_EQ(dst.pieces(), (std::vector<qint64>{10240, 10240, 4520}));
}

TEST_F(FileMappedDataStoreTest, ShortSourceIsInvalidDataAndStaysUnavailable) {
    QSignalSpy spy(&m_store, &DataStore::dataAvailable);
    // Forty bytes for a 100-byte range, or none for ten, raise the error, emit no signal and leave
    // nothing available.
    EXPECT_EQ(insertError(m_store, 0, streamBytes(0, 40), 100), "Invalid data");
    EXPECT_EQ(insertError(m_store, 0, QByteArray(), 10), "Invalid data");
    EXPECT_FALSE(m_store.isAvailable(0, 1));
    EXPECT_EQ(spy.count(), 0);
    insertStream(m_store, 0, 100);
    EXPECT_EQ(readBytes(m_store, 0, 100), streamBytes(0, 100));
}

TEST_F(FileMappedDataStoreTest, WriteFailuresRaiseAndLeaveTheRangeUnavailable) {
    m_store.setStreamSize(1u << 20);
    {
        // Under a 4096-byte limit, an 8192-byte insert from 0 fails while writing, and an insert
        // at 20000 fails with "File too large".
        FileSizeLimit limit(4096);
        EXPECT_EQ(insertError(m_store, 0, streamBytes(0, 8192), 8192),
                  "Could not write to temporary file");
        EXPECT_EQ(insertError(m_store, 20000, streamBytes(20000, 10), 10), "File too large");
    }
    EXPECT_FALSE(m_store.isAvailable(0, 1));
    EXPECT_FALSE(m_store.isAvailable(20000, 1));
    insertStream(m_store, 0, 8192);
    EXPECT_EQ(readBytes(m_store, 0, 8192), streamBytes(0, 8192));
}

// Without a declared size one far offset would make gigabytes of filler.
TEST_F(FileMappedDataStoreTest, FarOffsetPastTheStreamWritesNoFiller) {
    // 0xF0000000 lies past the declared 10000, so it is refused and the file stays empty; 9900 +
    // 100 ends exactly at 10000, and the file grows to that size.
    m_store.setStreamSize(10000);
    insertStream(m_store, 0xF0000000u, 100);
    EXPECT_EQ(fileBytes().size(), 0);
    insertStream(m_store, 9900, 100);
    EXPECT_EQ(fileBytes().size(), 10000);
}

// Before the size is known a far offset is refused: no filler, no allocation, nothing raised.
TEST_F(FileMappedDataStoreTest, FarOffsetBeforeTheSizeIsKnownIsRefused) {
    // The memory and file size limits make any large filler or allocation fail. "no error" means
    // nothing was raised, and even offset 1 is refused because nothing is held yet at offset 0.
    const MemoryLimit memory(256u << 20);
    const FileSizeLimit files(1u << 20);
    for (const unsigned offset : {0xFFFFFF22u, 0x10000000u, 1u}) {
        EXPECT_EQ(insertError(m_store, offset, streamBytes(offset, 10), 10), "no error") << offset;
        EXPECT_FALSE(m_store.isAvailable(offset, 10)) << offset;
    }
    EXPECT_EQ(fileBytes().size(), 0);
    insertStream(m_store, 0, 100);
    insertStream(m_store, 100, 100);
    EXPECT_EQ(fileBytes(), streamBytes(0, 200));
}

} // namespace
