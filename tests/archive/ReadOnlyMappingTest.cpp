/*
 * Tests that ReadOnlyMapping maps a file, reports the size it had when mapped, and lets readAt
 * copy a range only when the whole range lies within that size. It checks boundary ranges on a
 * 10000-byte file and an empty one, and a file that shrank on disk and was mapped again.
 */
#include "archive/ReadOnlyMapping.h"

#include "TempDirGuard.h"

#include <QFile>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// EXPECT is used rather than ASSERT because ASSERT cannot return from a function that returns a
// value. The QFile closes when it goes out of scope on return, so the bytes are on disk before the
// path is mapped.
std::string putFile(const TempDirGuard& tmp, const char* name, const QByteArray& bytes) {
    const QString path = tmp.path() + "/" + name;
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path.toStdString();
}

TEST(ReadOnlyMapping, ReadsWhatLiesInsideTheFile) {
    TempDirGuard tmp;
    QByteArray bytes;
    for (int i = 0; i < 10000; ++i) {
        // The cast keeps only the low byte of i * 7, so neighbouring offsets hold different bytes
        // and a read from a wrong offset shows.
        bytes += static_cast<char>(i * 7);
    }
    ReadOnlyMapping mapping;
    ASSERT_TRUE(mapping.map(putFile(tmp, "data", bytes)));
    EXPECT_EQ(mapping.size(), bytes.size());
    // Each case gives an offset, a length and whether readAt must accept it. {10000, 0} is an
    // empty read at the very end and passes, {9999, 2} runs one byte past the end, {-1, 1} starts
    // before the file, and {5000, size_t(-1)} has a length so large that offset plus length would
    // wrap.
    const struct {
        std::int64_t offset;
        std::size_t length;
        bool inside;
    } cases[] = {
        {0, 10000, true}, {4090, 20, true},  {9999, 1, true},
        {10000, 0, true}, {9999, 2, false},  {10001, 0, false},
        {-1, 1, false},   {0, 10001, false}, {5000, std::size_t(-1), false},
    };
    // The buffer holds 10001 bytes, so the {0, 10001} case fits in it.
    std::vector<char> buffer(10001, '.');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        ASSERT_EQ(mapping.readAt(c.offset, buffer.data(), c.length), c.inside) << c.length;
        if (c.inside) {
            EXPECT_EQ(QByteArray(buffer.data(), static_cast<qsizetype>(c.length)),
                      bytes.mid(c.offset, static_cast<qsizetype>(c.length)));
        }
    }

    ReadOnlyMapping empty;
    ASSERT_TRUE(empty.map(putFile(tmp, "empty", {})));
    EXPECT_EQ(empty.size(), 0);
    EXPECT_TRUE(empty.readAt(0, buffer.data(), 0));
    EXPECT_FALSE(empty.readAt(0, buffer.data(), 1));
    EXPECT_FALSE(empty.map((tmp.path() + "/missing").toStdString()));
}

// The size is taken when the file is mapped: a file shrunk since is mapped again, and then
// refuses the bytes it lost instead of faulting on pages that are gone.
TEST(ReadOnlyMapping, AFileMappedAgainAfterShrinkingRefusesTheBytesItLost) {
    TempDirGuard tmp;
    const QByteArray bytes(5 * 4096, 'r');
    const std::string path = putFile(tmp, "data", bytes);
    ReadOnlyMapping mapping;
    ASSERT_TRUE(mapping.map(path));
    // Shrinks the file to 4106 bytes: one full 4096-byte page plus 10 bytes of the next.
    ASSERT_EQ(::truncate(path.c_str(), 4096 + 10), 0);
    ASSERT_TRUE(mapping.map(path));
    EXPECT_EQ(mapping.size(), 4096 + 10);
    char buffer[64];
    EXPECT_TRUE(mapping.readAt(4096, buffer, 10));
    // 4101 + 10 = 4111, which runs past the new size of 4106.
    EXPECT_FALSE(mapping.readAt(4096 + 5, buffer, 10)) << "partly in the lost tail";
    EXPECT_FALSE(mapping.readAt(3 * 4096, buffer, 10)) << "in a page that is gone";
    mapping.unmap();
    EXPECT_EQ(mapping.size(), 0);
    EXPECT_FALSE(mapping.readAt(0, buffer, 1));
}

} // namespace
