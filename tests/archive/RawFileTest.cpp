/*
 * Exercises a file wrapper against real files in a temporary directory. It covers opening for
 * writing: truncation, mode 0600 for new files, and refusal of links and empty paths. It covers
 * exact and partial reads at offsets, and range copies whose output follows one another in the
 * target file. Each test acts through the wrapper, closes, then checks the bytes on disk with a
 * separate reader.
 */
#include "archive/RawFile.h"

#include "TempDirGuard.h"
#include "TestBytes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <vector>

namespace {

// An ASSERT failure here returns only from this helper, so the calling test goes on; QFile flushes
// and closes when it leaves scope.
void putFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(RawFile, WritingReplacesContentsOrCreatesAPrivateFileAndFollowsNoLink) {
    TempDirGuard tmp;
    const QString existing = tmp.path() + "/existing";
    putFile(existing, "old contents");
    RawFile file;
    ASSERT_TRUE(file.openForWriting(existing.toStdString()));
    ASSERT_TRUE(file.write("new", 3));
    ASSERT_TRUE(file.close());
    EXPECT_EQ(TestBytes::fileContents(existing), "new");

    const QString fresh = tmp.path() + "/fresh";
    ASSERT_TRUE(file.openForWriting(fresh.toStdString()));
    file.close();
    struct stat status {};
    ASSERT_EQ(::stat(fresh.toUtf8().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);

    const QString link = tmp.path() + "/link";
    ASSERT_TRUE(QFile::link(existing, link));
    // The link points at the existing file; the check two lines below shows the refused open did
    // not truncate it through the link.
    EXPECT_FALSE(file.openForWriting(link.toStdString()));
    EXPECT_FALSE(file.openForWriting(""));
    EXPECT_EQ(TestBytes::fileContents(existing), "new");
}

TEST(RawFile, ReadsAllOrNothingAtAnOffset) {
    TempDirGuard tmp;
    const QString path = tmp.path() + "/data";
    putFile(path, "0123456789");
    RawFile file;
    ASSERT_TRUE(file.openForReading(path.toStdString()));
    EXPECT_EQ(file.size(), 10);
    char bytes[8] = {};
    EXPECT_TRUE(file.readAt(6, bytes, 4));
    EXPECT_EQ(QByteArray(bytes, 4), "6789");
    // Offset 7 plus 4 bytes passes the end at 10, so readAt fails while readUpTo returns the 3
    // bytes at 7, 8 and 9.
    EXPECT_FALSE(file.readAt(7, bytes, 4));
    EXPECT_EQ(file.readUpTo(7, bytes, 4), 3u);
    EXPECT_EQ(file.readUpTo(-1, bytes, 4), 0u);
    EXPECT_FALSE(RawFile().readAt(0, bytes, 1));
    EXPECT_FALSE(file.openForReading((tmp.path() + "/missing").toStdString()));
    // A failed open leaves the object reporting size -1, not the size of the file opened before
    // it.
    EXPECT_EQ(file.size(), -1);
}

// Ranges are copied between files, by the kernel or, where it cannot, through the buffer.
TEST(RawFile, CopiesRangesBetweenFiles) {
    TempDirGuard tmp;
    QByteArray source(300000, '\0');
    for (int i = 0; i < source.size(); ++i) {
        // Multiplying by 7, an odd number, makes the bytes repeat only every 256 positions, so a
        // copy from a wrong offset shows up.
        source[i] = static_cast<char>(i * 7);
    }
    putFile(tmp.path() + "/source", source);
    RawFile in;
    ASSERT_TRUE(in.openForReading((tmp.path() + "/source").toStdString()));
    std::vector<unsigned char> buffer(4096);

    RawFile out;
    ASSERT_TRUE(out.openForWriting((tmp.path() + "/copy").toStdString()));
    EXPECT_TRUE(out.copyFrom(in, 5, 200000, buffer.data(), buffer.size()));
    EXPECT_TRUE(out.copyFrom(in, 299990, 10, buffer.data(), buffer.size()));
    // 299990 plus 11 ends one byte past the 300000-byte source, so the copy fails; only the first
    // 200010 bytes are compared because the failed copy may have written some.
    EXPECT_FALSE(out.copyFrom(in, 299990, 11, buffer.data(), buffer.size()));
    out.close();
    EXPECT_EQ(TestBytes::fileContents(tmp.path() + "/copy").left(200010),
              source.mid(5, 200000) + source.right(10));

    RawFile zeros;
    ASSERT_TRUE(zeros.openForReading("/dev/zero"));
    ASSERT_TRUE(out.openForWriting((tmp.path() + "/zeros").toStdString()));
    EXPECT_TRUE(out.copyFrom(zeros, 0, 10000, buffer.data(), buffer.size()));
    out.close();
    EXPECT_EQ(TestBytes::fileContents(tmp.path() + "/zeros"), QByteArray(10000, '\0'));
}

} // namespace
