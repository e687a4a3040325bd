#include "archive/PayloadSplitter.h"

#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "TestBytes.h"

#include "archive/BigEndian.h"

#include <gtest/gtest.h>

namespace {

struct SplitFiles {
    QByteArray decompressed;
    QByteArray eventData;
    QByteArray mediaData;
    qint64 size;
};

// Feeds the header copy and the inflated payload of writer through a splitter, piece bytes at a
// time, and completes the extracted files with everything they took.
SplitFiles split(const RecordingWriter& writer, qsizetype piece) {
    TempDirGuard tmp;
    const std::string dir = tmp.path().toStdString();
    PayloadSplitter splitter(dir + "/decompressed", dir + "/events", dir + "/media");
    const QByteArray file = writer.fileBytes();
    const QByteArray inflated = file.left(RecordingWriter::kHeaderSize) + writer.payload();
    // The event count the header declares.
    const unsigned numEvents = readBigEndianUnsigned(3, file, 11);
    EXPECT_TRUE(splitter.open(RecordingWriter::kHeaderSize, numEvents));
    for (qsizetype at = 0; at < inflated.size(); at += piece) {
        const QByteArray part = inflated.mid(at, piece);
        EXPECT_TRUE(splitter.write(reinterpret_cast<const unsigned char*>(part.constData()),
                                   static_cast<std::size_t>(part.size())));
    }
    EXPECT_TRUE(splitter.closeDecompressed());
    EXPECT_TRUE(splitter.eventData().complete(splitter.eventData().received()));
    EXPECT_TRUE(splitter.mediaData().complete(splitter.mediaData().received()));
    return {TestBytes::fileContents(tmp.path() + "/decompressed"),
            TestBytes::fileContents(tmp.path() + "/events"),
            TestBytes::fileContents(tmp.path() + "/media"), splitter.size()};
}

// The header and the index, the records and the media each land in their own file, whichever
// writes the boundaries and the index entries fall in.
TEST(PayloadSplitter, SendsEachPartToItsFileWhateverTheWriteSizes) {
    RecordingWriter writer;
    for (unsigned i = 0; i < 700; ++i) {
        const qsizetype size = (i % 5 == 2) ? 0 : static_cast<qsizetype>((i * 53) % 900);
        writer.addEventAfterTicks(i % 30, i % 64, TestBytes::random(size, i));
    }
    writer.addMedia(TestBytes::random(50000, 700));
    const QByteArray header = writer.fileBytes().left(RecordingWriter::kHeaderSize);
    const qsizetype all = RecordingWriter::kHeaderSize + writer.payload().size();
    for (const qsizetype piece :
         {qsizetype{1}, qsizetype{7}, qsizetype{8}, qsizetype{13}, qsizetype{4097}, all}) {
        SCOPED_TRACE(piece);
        const SplitFiles files = split(writer, piece);
        EXPECT_EQ(files.decompressed, header + writer.indexBytes());
        EXPECT_EQ(files.eventData, writer.eventData());
        EXPECT_EQ(files.mediaData, writer.mediaBytes());
        EXPECT_EQ(files.size, all);
    }
}

// The boundaries follow what the header and the index declare, as the load's steps read them:
// an index declared longer than the bytes takes them all, and records declared longer than the
// bytes take everything behind the index.
TEST(PayloadSplitter, BoundariesFollowTheDeclaredSizes) {
    RecordingWriter longIndex;
    longIndex.addEvent(0.0, 3, "abc");
    longIndex.addMedia("media");
    longIndex.setDeclaredEventCount(3);

    RecordingWriter longRecords;
    longRecords.addEvent(0.0, 3, "abc");
    longRecords.addEvent(0.0, 4, "de");
    longRecords.addMedia("media");
    longRecords.setDeclaredRecordSize(1, 100);

    const struct {
        const char* name;
        const RecordingWriter& writer;
        QByteArray eventData;
        QByteArray mediaData;
    } cases[] = {
        {"index longer than the bytes", longIndex, "", ""},
        {"records longer than the bytes", longRecords, "abcdemedia", ""},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const SplitFiles files = split(test.writer, 5);
        const QByteArray inflated =
            test.writer.fileBytes().left(RecordingWriter::kHeaderSize) + test.writer.payload();
        EXPECT_EQ(files.decompressed + files.eventData + files.mediaData, inflated);
        EXPECT_EQ(files.eventData, test.eventData);
        EXPECT_EQ(files.mediaData, test.mediaData);
    }
}

} // namespace
