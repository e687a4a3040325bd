#include "archive/MemoryDataStore.h"

#include "MemoryLimit.h"
#include "StoreTestBytes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A source that runs short makes available, and announces, only the bytes it gave.
TEST(MemoryDataStore, ShortSourceMakesOnlyReceivedBytesAvailable) {
    MemoryDataStore store;
    store.setStreamSize(1000);
    QSignalSpy spy(&store, &DataStore::dataAvailable);
    insertBytes(store, 100, streamBytes(100, 20), 50);
    insertBytes(store, 500, QByteArray(), 10);

    EXPECT_TRUE(store.isAvailable(100, 20));
    EXPECT_FALSE(store.isAvailable(100, 21));
    EXPECT_FALSE(store.isAvailable(500, 1));
    EXPECT_EQ(readBytes(store, 100, 20), streamBytes(100, 20));
    ASSERT_EQ(spy.count(), 2);
    EXPECT_EQ(spy.at(0).at(1).value<size_t>(), 20u);
    EXPECT_EQ(spy.at(1).at(1).value<size_t>(), 0u);
}

// Offsets and lengths come from a servlet. Under a limit that leaves no room for gigabytes, far
// offsets and long ranges end in the store's own handling, never in std::bad_alloc.
TEST(MemoryDataStore, FarOffsetsAndLongRangesAllocateOnlyWhatArrives) {
    MemoryDataStore store;
    const MemoryLimit limit(256u << 20);
    EXPECT_EQ(insertError(store, 0xFFFFFF22u, streamBytes(0, 0xDD), 0xDD), "no error");
    EXPECT_FALSE(store.isAvailable(0xFFFFFF22u, 1));
    EXPECT_EQ(insertError(store, 0, streamBytes(0, 10), 0xF0000000u), "no error");
    EXPECT_TRUE(store.isAvailable(0, 10));
    EXPECT_FALSE(store.isAvailable(10, 1));

    store.setStreamSize(0xFFFFFFFFu);
    if (limit.isActive()) {
        EXPECT_EQ(insertError(store, 0xE0000000u, streamBytes(0, 10), 10), "Out of memory");
        EXPECT_FALSE(store.isAvailable(0xE0000000u, 10));
    }
    insertStream(store, 10, 90);
    EXPECT_EQ(readBytes(store, 0, 100), streamBytes(0, 100));
}

} // namespace
