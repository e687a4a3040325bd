/*
 * Writes a recording to disk in pieces with IncrementalRecordingWriter and compares it with the
 * one RecordingWriter builds in memory: the first 14 bytes must match, and the rest must be a zlib
 * stream that inflates to the same payload. The compression level changes twice partway through
 * the media.
 */
#include "IncrementalRecordingWriter.h"

#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "TestBytes.h"

#include <QFile>

#include <gtest/gtest.h>

#include <zlib.h>

namespace {

QByteArray inflateAll(const QByteArray& stream, qsizetype expectedSize) {
    // One spare byte lets a longer output fit and then fail the comparison; output longer than
    // that makes uncompress fail, which returns "<damaged>".
    QByteArray out(expectedSize + 1, '\0');
    uLongf length = static_cast<uLongf>(out.size());
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &length,
                   reinterpret_cast<const Bytef*>(stream.constData()),
                   static_cast<uLong>(stream.size())) != Z_OK) {
        return "<damaged>";
    }
    return out.left(static_cast<qsizetype>(length));
}

// The same recording as the in-memory writer makes, also across a change of level.
TEST(IncrementalRecordingWriter, WritesWhatRecordingWriterWrites) {
    TempDirGuard tmp;
    RecordingWriter reference;
    reference.setVersionWord(0x41);
    reference.addEvent(0.0, 6, QByteArray::fromHex("000100"));
    reference.addEvent(2.5, 8, QByteArray(3000, 'r'));
    // 600000 random bytes, split at 250000 so that each level change falls inside the media.
    const QByteArray media = TestBytes::random(600000, 3);
    reference.addMedia(media);

    const QString path = tmp.path() + "/large.vrk";
    {
        IncrementalRecordingWriter writer(path, 2, 0x41);
        ASSERT_TRUE(writer.isOpen());
        writer.append(reference.indexBytes());
        writer.append(reference.eventData());
        writer.setLevel(1);
        writer.append(media.left(250000));
        writer.setLevel(0);
        writer.append(media.mid(250000));
        ASSERT_TRUE(writer.finish());
        EXPECT_EQ(writer.payloadSize(), static_cast<quint64>(reference.payload().size()));
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray written = file.readAll();
    // Compared as hex so that a mismatch prints readably.
    EXPECT_EQ(written.left(14).toHex(), reference.fileBytes().left(14).toHex());
    EXPECT_EQ(inflateAll(written.mid(14), reference.payload().size()), reference.payload());
}

} // namespace
