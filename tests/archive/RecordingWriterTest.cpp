/*
 * Checks the test-support RecordingWriter in three ways: the bytes it lays out for a hand-worked
 * two-event recording, the switches that damage its header, index or stream on purpose, and the
 * events it refuses. Each file is a 14-byte header followed by a zlib stream that inflates back to
 * the writer's payload.
 */
#include "RecordingWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

// The test-support writer against a small recording worked out by hand: two events, no media.
TEST(RecordingWriter, WritesTheWorkedMinimalFile) {
    RecordingWriter writer;
    writer.addEvent(0.0, 6, QByteArray::fromHex("000100"));
    writer.addEvent(1.0, 8, QByteArray::fromHex("0001"));
    EXPECT_EQ(writer.indexBytes().toHex(), "0006000003000000"
                                           "0408000002000000");
    EXPECT_EQ(writer.payload().size(), 21);

    const QByteArray file = writer.fileBytes();
    // The header is the first 14 bytes; everything from offset 14 on goes to zlib's uncompress as
    // one stream.
    EXPECT_EQ(file.left(14).toHex(), "09e83a4db3"
                                     "0040"
                                     "b14560c7"
                                     "000002");

    // 64 bytes hold the 21-byte payload, and uncompress writes the inflated length back into
    // length.
    QByteArray inflated(64, '\0');
    uLongf length = 64;
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                         reinterpret_cast<const Bytef*>(file.constData() + 14),
                         static_cast<uLong>(file.size() - 14)),
              Z_OK);
    EXPECT_EQ(inflated.left(static_cast<qsizetype>(length)), writer.payload());
}

TEST(RecordingWriter, DamageSwitches) {
    RecordingWriter writer;
    writer.addEvent(0.0, 6, QByteArray::fromHex("000100"));
    // The size of the undamaged file is the baseline for the cut and the append below.
    const qsizetype whole = writer.fileBytes().size();

    writer.setMagic("XXXXX");
    writer.setVersionWord(0x80);
    writer.setDeclaredEventCount(3);
    writer.setDeclaredRecordSize(0, 0x123456);
    // Each 'X' is the byte 0x58, and the version word 0x80 sits big-endian in the two bytes after
    // the magic.
    EXPECT_EQ(writer.fileBytes().left(14).toHex().left(14), "5858585858"
                                                            "0080");
    // The declared event count lies in header bytes 11 to 13, three bytes big-endian.
    EXPECT_EQ(writer.fileBytes().mid(11, 3).toHex(), "000003");
    // The first record's declared size lies in index bytes 2 to 4.
    EXPECT_EQ(writer.indexBytes().mid(2, 3).toHex(), "123456");

    // Cutting 4 stream bytes and then appending the 4 bytes of "junk" brings the file back to its
    // whole size.
    writer.cutStreamBy(4);
    EXPECT_EQ(writer.fileBytes().size(), whole - 4);
    writer.appendAfterStream("junk");
    EXPECT_EQ(writer.fileBytes().size(), whole);
    writer.truncateFileTo(9);
    EXPECT_EQ(writer.fileBytes().size(), 9);
}

TEST(RecordingWriter, RefusesUnencodableEvents) {
    RecordingWriter writer;
    writer.addEvent(10.0, 1);
    // Time may not run backward from 10.0 to 9.0, and the later jump from 10.0 to 80.0 is refused
    // as well.
    EXPECT_THROW(writer.addEvent(9.0, 1), std::invalid_argument);
    EXPECT_THROW(writer.addEvent(80.0, 1), std::invalid_argument);
    EXPECT_THROW(writer.addEventAfterTicks(0, 64), std::invalid_argument);
}

} // namespace
