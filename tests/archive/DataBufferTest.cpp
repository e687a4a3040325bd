/*
 * Checks DataBuffer, a byte buffer whose sizes and offsets are unsigned 32-bit values, through its
 * public calls: the ways it is built, bounds-checked indexing, resizing, writes that must fit,
 * deep copies, moves that hand storage over, setData from overlapping bytes, and append, including
 * append to itself and an append whose size would overflow. Two helpers, bytes and text, turn C
 * strings into buffers and back so that each case can compare plain strings.
 */
#include "archive/DataBuffer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

// strlen leaves out the terminating null, so the buffer holds only the visible characters.
DataBuffer bytes(const char* text) {
    return DataBuffer(text, static_cast<unsigned>(std::strlen(text)));
}

// Reads back exactly size() bytes, so zero bytes inside the buffer survive the comparison.
std::string text(const DataBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.data()), buffer.size());
}

TEST(DataBuffer, ConstructionForms) {
    // A zero size yields null data even when a fill is asked for; the fill value 7 is the byte
    // '\7', not the digit.
    const DataBuffer empty(0, true, 7);
    EXPECT_EQ(empty.size(), 0u);
    EXPECT_EQ(empty.data(), nullptr);

    const DataBuffer filled(3, true, 7);
    EXPECT_EQ(text(filled), std::string(3, '\7'));

    const DataBuffer one('x');
    EXPECT_EQ(text(one), "x");

    // A null source with a nonzero size still allocates five bytes of unspecified content, while a
    // zero length gives null data whatever the source.
    const DataBuffer unspecified(nullptr, 5);
    EXPECT_EQ(unspecified.size(), 5u);
    EXPECT_NE(unspecified.data(), nullptr);

    EXPECT_EQ(DataBuffer(nullptr, 0).data(), nullptr);
    EXPECT_EQ(DataBuffer("abc", 0).data(), nullptr);
}

TEST(DataBuffer, IndexingRejectsPositionsPastTheEnd) {
    DataBuffer buffer = bytes("abc");
    EXPECT_EQ(buffer[2], 'c');
    // Index 3 is one past the last of three bytes; the message is compared word for word, so
    // rewording the exception breaks this case.
    try {
        buffer[3];
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "DataBuffer::operator [index] : index out of range.");
    }
    EXPECT_THROW(DataBuffer()[0], std::runtime_error);
}

TEST(DataBuffer, ResizeAndEnsureSize) {
    DataBuffer buffer = bytes("abcdef");
    const unsigned char* storage = buffer.data();
    // Resizing to the current size keeps the same storage; resize(3) truncates, ensureSize(2)
    // never shrinks, and setSize(5) grows while keeping the first three bytes.
    buffer.resize(6);
    EXPECT_EQ(buffer.data(), storage);
    buffer.resize(3);
    EXPECT_EQ(text(buffer), "abc");
    buffer.ensureSize(2);
    EXPECT_EQ(text(buffer), "abc");
    buffer.setSize(5);
    EXPECT_EQ(buffer.size(), 5u);
    EXPECT_EQ(text(buffer).substr(0, 3), "abc");
    buffer.resize(0);
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.data(), nullptr);
}

TEST(DataBuffer, WriteCopiesOnlyRangesInside) {
    struct Case {
        unsigned offset;
        bool copied;
    };
    // 6+4 ends exactly at 10 and is copied; 7+4 and 11 reach past the end; 0xFFFFFFFE+4 wraps to 2
    // in 32-bit arithmetic, and the write must still be refused.
    for (const Case& c :
         {Case{6, true}, Case{7, false}, Case{11, false}, Case{0xFFFFFFFEu, false}}) {
        DataBuffer buffer(10, true, '.');
        buffer.write("WXYZ", 4, c.offset);
        EXPECT_EQ(text(buffer) != std::string(10, '.'), c.copied) << "offset " << c.offset;
    }
    DataBuffer buffer(10, true, '.');
    buffer.write("WXYZ", 4, 6);
    EXPECT_EQ(text(buffer), "......WXYZ");
}

TEST(DataBuffer, CopiesAreDeep) {
    DataBuffer original = bytes("abc");
    DataBuffer copy(original);
    DataBuffer assigned;
    assigned = original;
    DataBuffer viaAssign;
    viaAssign.assign(original);
    // The change to the original comes after all three copies, so each copy still reading "abc"
    // shows that none of them shares storage.
    original[0] = 'z';
    EXPECT_EQ(text(copy), "abc");
    EXPECT_EQ(text(assigned), "abc");
    EXPECT_EQ(text(viaAssign), "abc");

    DataBuffer& self = original;
    // Self-assignment must keep the contents, here "zbc", and must not free them first.
    original = self;
    EXPECT_EQ(text(original), "zbc");

    DataBuffer fromEmpty = bytes("x");
    // Assigning an empty buffer releases the storage, leaving null data rather than an empty
    // allocation.
    fromEmpty = DataBuffer();
    EXPECT_EQ(fromEmpty.data(), nullptr);
}

// A move hands the storage over without copying it and leaves the source empty; a container
// that grows moves its buffers instead of copying them.
TEST(DataBuffer, MovesHandTheStorageOver) {
    DataBuffer source = bytes("abc");
    const unsigned char* storage = source.data();
    DataBuffer constructed(std::move(source));
    EXPECT_EQ(constructed.data(), storage);
    EXPECT_EQ(text(constructed), "abc");
    EXPECT_EQ(source.data(), nullptr);
    EXPECT_EQ(source.size(), 0u);

    DataBuffer assigned = bytes("old");
    assigned = std::move(constructed);
    EXPECT_EQ(assigned.data(), storage);
    EXPECT_EQ(text(assigned), "abc");
    EXPECT_EQ(constructed.data(), nullptr);
    EXPECT_EQ(constructed.size(), 0u);

    DataBuffer& self = assigned;
    // Self move-assignment must not empty the buffer.
    assigned = std::move(self);
    EXPECT_EQ(text(assigned), "abc");

    source = bytes("reused");
    EXPECT_EQ(text(source), "reused");

    // A growing vector moves its elements only when the move constructor is noexcept, so an
    // unchanged front pointer after 100 appends shows that moves were used and copies were not.
    std::vector<DataBuffer> buffers;
    buffers.emplace_back("first", 5);
    const unsigned char* first = buffers.front().data();
    for (unsigned i = 0; i < 100; ++i) {
        buffers.emplace_back('x');
    }
    EXPECT_EQ(buffers.front().data(), first);
    EXPECT_EQ(text(buffers.front()), "first");
}

TEST(DataBuffer, SetDataFromItsOwnBytes) {
    DataBuffer buffer = bytes("abcdef");
    // The source lies inside the buffer's own storage: offset 2, length 3 gives "cde". A null
    // source then empties the buffer, unlike the constructor, which allocates.
    buffer.setData(buffer.data() + 2, 3);
    EXPECT_EQ(text(buffer), "cde");
    buffer.setData(nullptr, 4);
    EXPECT_EQ(buffer.size(), 0u);
    buffer = bytes("abc");
    buffer.setData("xyz", 0);
    EXPECT_EQ(buffer.data(), nullptr);
}

TEST(DataBuffer, Append) {
    DataBuffer buffer = bytes("ab");
    buffer.append(DataBuffer());
    EXPECT_EQ(text(buffer), "ab");
    buffer.append(bytes("cd"));
    EXPECT_EQ(text(buffer), "abcd");
    // Appending the buffer to itself doubles it, so the appended bytes must be the four there
    // before the append, not bytes being written.
    buffer.append(buffer);
    EXPECT_EQ(text(buffer), "abcdabcd");

    DataBuffer empty;
    empty.append(bytes("xy"));
    EXPECT_EQ(text(empty), "xy");
}

TEST(DataBuffer, AppendThatWouldWrapRaises) {
    // Only the sizes matter; the large buffer is never touched before the check.
    DataBuffer big(0xFFFFFFF0u, false, 0);
    // 0xFFFFFFF0 + 32 does not fit in 32 bits and would wrap to 0x10; the append throws and the
    // size stays as it was.
    EXPECT_THROW(big.append(DataBuffer(32, true, 1)), std::runtime_error);
    EXPECT_EQ(big.size(), 0xFFFFFFF0u);
}

} // namespace
