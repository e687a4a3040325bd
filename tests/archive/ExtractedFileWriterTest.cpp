/*
 * Checks ExtractedFileWriter, which writes streamed bytes to a file but holds back the last
 * kHeldBytes until complete(length) fixes how many to keep. received() counts every byte taken.
 * The main case crosses write sizes around the held window with kept lengths on either side of it.
 * Other cases clip a length past what was received, leave a file that is never completed, and
 * write through a writer whose file could not be opened.
 */
#include "archive/ExtractedFileWriter.h"

#include "TempDirGuard.h"
#include "TestBytes.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr qsizetype kHeld = ExtractedFileWriter::kHeldBytes;

QByteArray countingBytes(qsizetype size) {
    QByteArray bytes(size, '\0');
    for (qsizetype i = 0; i < size; ++i) {
        // The i / 251 term stops the bytes repeating every 256 positions, so a block written at
        // the wrong place does not compare equal.
        bytes[i] = static_cast<char>(i * 7 + i / 251);
    }
    return bytes;
}

bool writeInPieces(ExtractedFileWriter& writer, const QByteArray& bytes, qsizetype piece) {
    // mid clips the last piece when the size is not a multiple of piece; the loop stops at the
    // first failed write.
    for (qsizetype at = 0; at < bytes.size(); at += piece) {
        const QByteArray part = bytes.mid(at, piece);
        if (!writer.write(reinterpret_cast<const unsigned char*>(part.constData()),
                          static_cast<std::size_t>(part.size()))) {
            return false;
        }
    }
    return true;
}

// Whatever the sizes of the writes, the completed file holds the first bytes asked for: those
// written out while the bytes streamed by, then held ones, or cut back.
TEST(ExtractedFileWriter, CompletedFileHoldsTheBytesAskedFor) {
    const QByteArray bytes = countingBytes(5 * kHeld + 123);
    const qsizetype all = bytes.size();
    // Piece sizes on each side of kHeld, plus one single write of everything, move where the held
    // window's boundary falls inside a write.
    const qsizetype pieces[] = {1, 100, kHeld - 1, kHeld, kHeld + 1, 3 * kHeld + 5, all};
    // The kept lengths end before, exactly at and inside the held tail, as well as at zero and at
    // everything.
    const qsizetype lengths[] = {0, 1, all - kHeld - 1, all - kHeld, all - 1, all};
    for (const qsizetype piece : pieces) {
        for (const qsizetype length : lengths) {
            SCOPED_TRACE(testing::Message() << "writes of " << piece << ", kept " << length);
            TempDirGuard tmp;
            const QString path = tmp.path() + "/extracted";
            ExtractedFileWriter writer(path.toStdString());
            ASSERT_TRUE(writer.open());
            ASSERT_TRUE(writeInPieces(writer, bytes, piece));
            EXPECT_EQ(writer.received(), all);
            // Until complete(), at most all − kHeld bytes may be on disk.
            EXPECT_LE(QFileInfo(path).size(), all - kHeld) << "the last bytes wait for complete()";
            ASSERT_TRUE(writer.complete(length));
            EXPECT_EQ(TestBytes::fileContents(path), bytes.left(length));
        }
    }
}

TEST(ExtractedFileWriter, CompletionNeverGoesPastTheBytesTaken) {
    TempDirGuard tmp;
    const QString path = tmp.path() + "/extracted";
    ExtractedFileWriter writer(path.toStdString());
    ASSERT_TRUE(writer.open());
    ASSERT_TRUE(writeInPieces(writer, "0123456789", 4));
    // Ten bytes were received, so asking for 11 keeps the ten.
    ASSERT_TRUE(writer.complete(11));
    EXPECT_EQ(TestBytes::fileContents(path), "0123456789");
}

// A file that is opened but never completed is left empty; one that cannot be opened takes the
// bytes without writing them and fails when it is completed.
TEST(ExtractedFileWriter, UncompletedAndUnopenedFiles) {
    TempDirGuard tmp;
    const QString path = tmp.path() + "/extracted";
    {
        ExtractedFileWriter writer(path.toStdString());
        ASSERT_TRUE(writer.open());
        ASSERT_TRUE(writeInPieces(writer, countingBytes(3 * kHeld), kHeld));
        ASSERT_GT(QFileInfo(path).size(), 0);
    }
    EXPECT_EQ(QFileInfo(path).size(), 0);

    const QString missing = tmp.path() + "/no/such/folder";
    ExtractedFileWriter unopened(missing.toStdString());
    EXPECT_FALSE(unopened.open());
    // Writes to a writer that failed to open still succeed and are counted; only complete()
    // reports the failure, and no file appears.
    EXPECT_TRUE(writeInPieces(unopened, countingBytes(3 * kHeld), kHeld));
    EXPECT_EQ(unopened.received(), 3 * kHeld);
    EXPECT_FALSE(unopened.complete(10));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

} // namespace
