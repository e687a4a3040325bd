/*
 * Runs the same cases against each DataStore variant: memory, file-mapped and indexed-file. Each
 * store takes ranges read from a QIODevice, reports the union of held ranges as half-open
 * intervals, emits dataAvailable for every accepted insert and copies held bytes into a device on
 * read. The fixture declares a 1 MiB stream before each case. The cases cover availability at
 * interval edges, out-of-order and overlapping inserts, when devices get opened, destinations that
 * take fewer bytes, ranges whose 32-bit end overflows or passes the declared size, and ranges
 * inserted before the size is known.
 */
#include "archive/FileMappedDataStore.h"
#include "archive/IndexedFileDataStore.h"
#include "archive/MemoryDataStore.h"

#include "PieceDevice.h"
#include "StoreTestBytes.h"
#include "TempDirGuard.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>

// Behaviour that every DataStore variant shares.
namespace {

// The owner declares the stream's size before ranges arrive out of order, as a streamed archive
// does once its index is known.
template <typename Store> class DataStoreTest : public testing::Test {
protected:
    DataStoreTest() { m_store->setStreamSize(kStreamSize); }

    // 1u << 20 is 1,048,576 bytes; every offset used lies below it, apart from the offsets meant
    // to be refused.
    static constexpr unsigned kStreamSize = 1u << 20;
    // Declared before m_store, so the directory guard is destroyed after the store and its
    // temporary file.
    TempDirGuard m_tmp;
    std::unique_ptr<Store> m_store = std::make_unique<Store>();
};

using Variants = testing::Types<MemoryDataStore, FileMappedDataStore, IndexedFileDataStore>;
TYPED_TEST_SUITE(DataStoreTest, Variants, );

TYPED_TEST(DataStoreTest, StartsEmptyAndNamed) {
    DataStore& store = *this->m_store;
    EXPECT_STREQ(store.metaObject()->className(), "DataStore");
    EXPECT_EQ(store.objectName(), "datastore");
    EXPECT_EQ(store.parent(), nullptr);
    // A zero-length range counts as available only at an offset inside or at the end of a held
    // interval, so on an empty store even (0, 0) is false.
    EXPECT_FALSE(store.isAvailable(0, 0));
    EXPECT_FALSE(store.isAvailable(0, 1));
    EXPECT_EQ(store.availableToString(), "IntervalSet: size=0 intervals=");
    QBuffer dst;
    // Nothing is copied, so the destination is not opened.
    EXPECT_EQ(store.read(0, 0, &dst), 0);
    EXPECT_FALSE(dst.isOpen());
}

TYPED_TEST(DataStoreTest, AvailabilityAcrossRangeBoundaries) {
    DataStore& store = *this->m_store;
    struct Case {
        unsigned offset;
        unsigned length;
        bool expected;
    };
    insertStream(store, 0, 100);
    // With [0, 100) held, (100, 0) touches the end and counts; (90, 11) reaches byte 100 and (101,
    // 0) lies past the end.
    for (const Case& c : {Case{0, 100, true}, Case{10, 10, true}, Case{100, 0, true},
                          Case{90, 11, false}, Case{101, 0, false}}) {
        EXPECT_EQ(store.isAvailable(c.offset, c.length), c.expected) << c.offset << "+" << c.length;
    }
    insertStream(store, 200, 100);
    // The gap [100, 200) makes any range that crosses it unavailable; (99, 2) needs byte 100.
    for (const Case& c :
         {Case{150, 60, false}, Case{99, 2, false}, Case{200, 100, true}, Case{0, 300, false}}) {
        EXPECT_EQ(store.isAvailable(c.offset, c.length), c.expected) << c.offset << "+" << c.length;
    }
    // Filling the gap merges all three pieces into the single interval [0, 300).
    insertStream(store, 100, 100);
    EXPECT_TRUE(store.isAvailable(0, 300));
    EXPECT_EQ(store.availableToString(), "IntervalSet: size=2 intervals=[0, 300)");

    QBuffer untouched;
    // 250 + 51 ends one byte past the held end, so nothing is read and the destination stays
    // closed.
    EXPECT_EQ(store.read(250, 51, &untouched), 0);
    EXPECT_FALSE(untouched.isOpen());
}

// Pieces arrive out of order, overlap and cross the copy block size; every part reads back.
TYPED_TEST(DataStoreTest, OutOfOrderOverlappingInsertsReadBack) {
    DataStore& store = *this->m_store;
    // Together the pieces cover [0, 35000) only through their overlaps, and the 12000-byte pieces
    // are longer than one 10240-byte copy block.
    const unsigned pieces[][2] = {{30000, 5000}, {0, 12000},    {20000, 12000}, {11000, 2000},
                                  {13000, 7000}, {12500, 1000}, {34000, 1000}};
    for (const auto& piece : pieces) {
        insertStream(store, piece[0], piece[1]);
    }
    ASSERT_TRUE(store.isAvailable(0, 35000));
    // The reads cross the joins at 12000, 20000 and 30000, take the first and last single bytes,
    // and include one empty read.
    const unsigned reads[][2] = {{0, 35000},  {0, 1},        {11999, 2}, {12400, 200},
                                 {19990, 20}, {29000, 2000}, {34999, 1}, {5000, 0}};
    for (const auto& range : reads) {
        EXPECT_EQ(readBytes(store, range[0], range[1]), streamBytes(range[0], range[1]))
            << range[0] << "+" << range[1];
    }
}

TYPED_TEST(DataStoreTest, SignalCarriesTheRangeAndItsSlotMayRead) {
    DataStore& store = *this->m_store;
    // Zero-length inserts also emit. readInSlot keeps only the read from the last emission, (0,
    // 0), so it ends empty; the final read checks that the 300 bytes stay readable.
    QSignalSpy spy(&store, &DataStore::dataAvailable);
    QByteArray readInSlot;
    QObject::connect(&store, &DataStore::dataAvailable, [&](size_t offset, size_t length) {
        readInSlot = readBytes(store, static_cast<unsigned>(offset), static_cast<unsigned>(length));
    });
    insertStream(store, 4000, 300);
    insertStream(store, 0, 0);
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(0).value<size_t>(), 4000u);
    EXPECT_EQ(spy.at(0).at(1).value<size_t>(), 300u);
    EXPECT_EQ(spy.at(1).at(0).value<size_t>(), 0u);
    EXPECT_EQ(spy.at(1).at(1).value<size_t>(), 0u);
    EXPECT_EQ(readInSlot, QByteArray());
    EXPECT_EQ(readBytes(store, 4000, 300), streamBytes(4000, 300));
}

TYPED_TEST(DataStoreTest, DevicesAreOpenedOnlyWhenNeeded) {
    DataStore& store = *this->m_store;

    // The source is already open at position 3, so the insert reads from there and leaves it at 13
    // without reopening or rewinding.
    QByteArray source = "xyz" + streamBytes(0, 10);
    QBuffer openSource(&source);
    openSource.open(QIODevice::ReadOnly);
    openSource.seek(3);
    store.insert(0, 10, &openSource);
    EXPECT_EQ(openSource.pos(), 13);

    // An open, writable destination is written at its current position, after the four placeholder
    // bytes.
    QByteArray placeholder("\0\0\0\0", 4);
    QBuffer writable(&placeholder);
    writable.open(QIODevice::ReadWrite);
    writable.seek(4);
    EXPECT_EQ(store.read(0, 10, &writable), 10);
    EXPECT_EQ(placeholder, QByteArray("\0\0\0\0", 4) + streamBytes(0, 10));

    // A read-only destination is reopened write-only, so the five bytes overwrite the start of
    // "old bytes".
    QByteArray readable("old bytes");
    QBuffer readOnly(&readable);
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_EQ(store.read(2, 5, &readOnly), 5);
    EXPECT_EQ(readOnly.openMode() & QIODevice::ReadWrite, QIODevice::WriteOnly);
    EXPECT_EQ(readable.left(5), streamBytes(2, 5));

    QByteArray writeOnlySource = streamBytes(10, 5);
    // For a QBuffer, opening write-only alone truncates its array, so the bytes are set again
    // after the open; the store then reopens it read-only to insert.
    QBuffer wrongMode(&writeOnlySource);
    wrongMode.open(QIODevice::WriteOnly);
    writeOnlySource = streamBytes(10, 5);
    store.insert(10, 5, &wrongMode);
    EXPECT_EQ(wrongMode.openMode() & QIODevice::ReadWrite, QIODevice::ReadOnly);
    EXPECT_EQ(readBytes(store, 0, 15), streamBytes(0, 15));
}

TYPED_TEST(DataStoreTest, ReadStopsWhereTheDestinationStopsAccepting) {
    DataStore& store = *this->m_store;
    insertStream(store, 0, 25000);
    // read returns the number of bytes the destination took, here 100 out of 25000.
    PieceDevice small(100);
    small.open(QIODevice::WriteOnly);
    EXPECT_EQ(store.read(0, 25000, &small), 100);
}

// Offsets come from a servlet: a range whose end does not fit in 32 bits never enters the set,
// and its bytes are read past so that the next range of the same source stays in step.
TYPED_TEST(DataStoreTest, RangesPastThirtyTwoBitsAreRefused) {
    DataStore& store = *this->m_store;
    QSignalSpy spy(&store, &DataStore::dataAvailable);
    // This insert and the one at 100 are the two emissions; the refused ranges emit nothing.
    insertStream(store, 0, 100);

    // 0xFFFFFF00 + 0x200 and 0xFFFFFF00 + 0x100 both end past 2^32. Both are refused, yet their
    // 0x300 filler bytes are still consumed, so the insert at 100 reads the real bytes.
    QByteArray reply = QByteArray(0x300, 'w') + streamBytes(100, 5);
    QBuffer source(&reply);
    source.open(QIODevice::ReadOnly);
    store.insert(0xFFFFFF00u, 0x200, &source);
    store.insert(0xFFFFFF00u, 0x100, &source);
    EXPECT_EQ(source.pos(), 0x300);
    store.insert(100, 5, &source);

    EXPECT_EQ(spy.count(), 2);
    EXPECT_EQ(store.availableToString(), "IntervalSet: size=2 intervals=[0, 105)");
    EXPECT_FALSE(store.isAvailable(0xFFFFFF00u, 0x200));
    // 50 + 0xFFFFFFF0 wraps to 64 in 32 bits, which lies inside [0, 105), but the range must still
    // be unavailable and must read nothing.
    EXPECT_FALSE(store.isAvailable(50, 0xFFFFFFF0u));
    QBuffer dst;
    EXPECT_EQ(store.read(50, 0xFFFFFFF0u, &dst), 0);
    EXPECT_FALSE(dst.isOpen());
    EXPECT_EQ(readBytes(store, 0, 105), streamBytes(0, 105));
}

TYPED_TEST(DataStoreTest, InsertsPastTheDeclaredStreamSizeAreRefused) {
    DataStore& store = *this->m_store;
    // 990 + 10 ends exactly at 1000 and is kept; 995 + 10 reaches 1005 and is refused whole, not
    // clipped, so the set stays [990, 1000).
    store.setStreamSize(1000);
    insertStream(store, 990, 10);
    insertStream(store, 995, 10);
    insertStream(store, 0x80000000u, 10);
    EXPECT_EQ(store.availableToString(), "IntervalSet: size=2 intervals=[990, 1000)");
    EXPECT_EQ(readBytes(store, 990, 10), streamBytes(990, 10));
}

// Until the size is declared, the stores that keep bytes at their stream offsets grow only from
// the bytes they hold; the indexed store keeps only what arrives and accepts any offset.
TYPED_TEST(DataStoreTest, BeforeTheSizeIsKnownOnlyTheIndexedStoreAcceptsAFarStart) {
    // A local store, not the fixture's, so no stream size has been declared.
    TypeParam store;
    const bool acceptsFarStarts = std::is_same_v<TypeParam, IndexedFileDataStore>;
    QSignalSpy spy(&store, &DataStore::dataAvailable);
    // 100 stream bytes, then 0x40 filler bytes for the far range, then 50 stream bytes; every
    // variant consumes the filler, whether or not it keeps it.
    QByteArray reply = streamBytes(0, 100) + QByteArray(0x40, 'w') + streamBytes(100, 50);
    QBuffer source(&reply);
    source.open(QIODevice::ReadOnly);
    store.insert(0, 100, &source);
    store.insert(0xFFFFFF22u, 0x40, &source);
    EXPECT_EQ(source.pos(), 100 + 0x40);
    store.insert(100, 50, &source);
    // 120 + 80 overlaps [100, 150) and reaches 200; 201 leaves a one-byte gap, so only the indexed
    // store takes it. That gives 3 emissions, or 5 with the far range and 201.
    insertStream(store, 120, 80);
    insertStream(store, 201, 10);

    EXPECT_EQ(store.isAvailable(0xFFFFFF22u, 0x40), acceptsFarStarts);
    EXPECT_EQ(store.isAvailable(201, 10), acceptsFarStarts);
    EXPECT_EQ(spy.count(), acceptsFarStarts ? 5 : 3);
    EXPECT_EQ(readBytes(store, 0, 200), streamBytes(0, 200));

    // Once the size is declared, a range far from the held bytes is accepted by every variant.
    store.setStreamSize(TestFixture::kStreamSize);
    insertStream(store, 5000, 10);
    EXPECT_EQ(readBytes(store, 5000, 10), streamBytes(5000, 10));
}

TYPED_TEST(DataStoreTest, LeavesNoTemporaryFileBehind) {
    insertStream(*this->m_store, 100, 50);
    // At most one file exists while the store is in use, and none once it has been destroyed.
    EXPECT_LE(this->m_tmp.files().size(), 1);
    this->m_store.reset();
    EXPECT_TRUE(this->m_tmp.files().isEmpty());
}

} // namespace
