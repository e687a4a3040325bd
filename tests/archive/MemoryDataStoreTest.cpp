#include "archive/MemoryDataStore.h"

#include "StoreTestBytes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A source that runs short makes available, and announces, only the bytes it gave.
TEST(MemoryDataStore, ShortSourceMakesOnlyReceivedBytesAvailable) {
    MemoryDataStore store;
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

} // namespace
