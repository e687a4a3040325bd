/*
 * Checks a five-byte RingBuffer: after four bytes written and three read, a six-byte write takes
 * only four and fills it; skip drops "d" and "e", leaving "fgh".
 */
#include "audio/internal/RingBuffer.h"

#include <QByteArray>

#include <gtest/gtest.h>

namespace {

TEST(RingBufferTest, WrapsAroundAndNeverOverfills) {
    RingBuffer ring(5);
    EXPECT_EQ(ring.write("abcd", 4), 4);
    char out[8] = {};
    EXPECT_EQ(ring.read(out, 3), 3);
    EXPECT_EQ(QByteArray(out, 3), QByteArray("abc"));
    EXPECT_EQ(ring.write("efghij", 6), 4);
    EXPECT_EQ(ring.freeSpace(), 0);
    EXPECT_EQ(ring.skip(2), 2);
    EXPECT_EQ(ring.read(out, 8), 3);
    EXPECT_EQ(QByteArray(out, 3), QByteArray("fgh"));
    EXPECT_TRUE(ring.isEmpty());
}

} // namespace
