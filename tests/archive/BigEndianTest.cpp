/*
 * Tests the big-endian readers against fixed byte arrays. Each case gives a size, a start position
 * and the value expected, and a failure prints the size and position.
 */
#include "archive/BigEndian.h"

#include <gtest/gtest.h>

namespace {

TEST(BigEndian, ReadsBySize) {
    const unsigned char data[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0x00, 0x01, 0x7F};
    struct Case {
        int size;
        int pos;
        int expected;
    };
    // For size 1 and size 4, readBigEndian returns signed values: FF gives -1, 80 gives -128 and
    // 7F gives 127. Sizes 2 and 3 are not sign-extended, so FFFF gives 65535, and sizes 0 and 5
    // give 0.
    for (const Case& c :
         {Case{1, 0, -1}, Case{1, 8, 127}, Case{1, 4, -128}, Case{2, 0, 65535},
          Case{3, 0, 16777215}, Case{4, 0, -1}, Case{4, 4, static_cast<int>(0x80000001u)},
          Case{5, 0, 0}, Case{0, 0, 0}}) {
        EXPECT_EQ(readBigEndian(c.size, data, c.pos), c.expected) << c.size << "@" << c.pos;
    }
    // readBigEndian32 returns the same four bytes unsigned, so 80 00 00 01 gives 2147483649.
    EXPECT_EQ(readBigEndian32(data, 4), 2147483649u);
    EXPECT_EQ(readBigEndian32(data, 0), 0xFFFFFFFFu);
}

// Unlike readBigEndian, a single byte is unsigned; the bytes may come from a byte array.
TEST(BigEndian, ReadsUnsignedBySize) {
    const unsigned char data[] = {0xFF, 0x01, 0x02, 0x03, 0x80, 0x00, 0x00, 0x01};
    const QByteArray bytes(reinterpret_cast<const char*>(data), sizeof data);
    struct Case {
        int size;
        int pos;
        unsigned expected;
    };
    // Each case runs against both the raw array and the QByteArray overload. Sizes 0, 5 and -1
    // give 0.
    for (const Case& c :
         {Case{1, 0, 255u}, Case{2, 1, 0x0102u}, Case{3, 1, 0x010203u}, Case{4, 4, 0x80000001u},
          Case{4, 0, 0xFF010203u}, Case{0, 0, 0u}, Case{5, 0, 0u}, Case{-1, 0, 0u}}) {
        EXPECT_EQ(readBigEndianUnsigned(c.size, data, c.pos), c.expected) << c.size << "@" << c.pos;
        EXPECT_EQ(readBigEndianUnsigned(c.size, bytes, c.pos), c.expected)
            << c.size << "@" << c.pos;
    }
}

} // namespace
