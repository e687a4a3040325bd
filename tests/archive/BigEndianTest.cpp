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
    for (const Case& c :
         {Case{1, 0, -1}, Case{1, 8, 127}, Case{1, 4, -128}, Case{2, 0, 65535},
          Case{3, 0, 16777215}, Case{4, 0, -1}, Case{4, 4, static_cast<int>(0x80000001u)},
          Case{5, 0, 0}, Case{0, 0, 0}}) {
        EXPECT_EQ(readBigEndian(c.size, data, c.pos), c.expected) << c.size << "@" << c.pos;
    }
    EXPECT_EQ(readBigEndian32(data, 4), 2147483649u);
    EXPECT_EQ(readBigEndian32(data, 0), 0xFFFFFFFFu);
}

} // namespace
