#include "archive/InflatingInputStream.h"

#include "RecordingWriter.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Half text, half noise, so that the stream has both compressed and stored blocks.
QByteArray samplePayload(qsizetype size) {
    QByteArray bytes;
    while (bytes.size() < size / 2) {
        bytes += "slide 12 shown; pointer moved to 300,200; ";
    }
    QRandomGenerator random(7);
    while (bytes.size() < size) {
        bytes.append(static_cast<char>(random.bounded(256)));
    }
    return bytes.left(size);
}

std::string asString(const QByteArray& bytes) {
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QByteArray readAllInChunks(std::istream& in, std::streamsize chunk) {
    QByteArray out;
    std::vector<char> block(static_cast<std::size_t>(chunk));
    while (in) {
        in.read(block.data(), chunk);
        out.append(block.data(), static_cast<qsizetype>(in.gcount()));
    }
    return out;
}

// Reads of every size around the 4092-byte refill and far above it give the same bytes.
TEST(InflatingInputStream, InflatesByteExactForAnyReadSize) {
    const QByteArray payload = samplePayload(300000);
    const std::string compressed = asString(RecordingWriter::deflate(payload, 6));
    for (const std::streamsize chunk : {1, 7, 4091, 4092, 4093, 8184, 100000, 512000}) {
        std::istringstream source(compressed);
        InflatingInputStream in(source);
        EXPECT_EQ(readAllInChunks(in, chunk), payload) << "chunk " << chunk;
        EXPECT_EQ(in.inflater().zlibResult(), Z_STREAM_END);
    }
}

TEST(InflatingInputStream, KeepsFourBytesForPuttingBackAcrossARefill) {
    const QByteArray payload = samplePayload(20000);
    std::istringstream source(asString(RecordingWriter::deflate(payload, 6)));
    InflatingInputStream in(source);
    std::vector<char> first(4092);
    ASSERT_TRUE(in.read(first.data(), 4092));
    ASSERT_EQ(in.get(), payload[4092]);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(in.unget()) << i;
    }
    std::vector<char> again(5);
    ASSERT_TRUE(in.read(again.data(), 5));
    EXPECT_EQ(QByteArray(again.data(), 5), payload.mid(4088, 5));

    std::vector<char> large(10000);
    ASSERT_TRUE(in.read(large.data(), 10000));
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(in.unget()) << i;
    }
    EXPECT_EQ(in.get(), payload[14093 - 4]);
}

// The source is left just behind the compressed bytes, so what follows them can still be read.
TEST(InflatingInputStream, LeavesTheSourceBehindTheStream) {
    const QByteArray payload = samplePayload(50000);
    const QByteArray compressed = RecordingWriter::deflate(payload, 6);
    std::istringstream source(asString(compressed + "TRAILER"));
    InflatingInputStream in(source);
    EXPECT_EQ(readAllInChunks(in, 512000), payload);
    EXPECT_EQ(static_cast<qsizetype>(source.tellg()), compressed.size());
    std::string rest;
    source >> rest;
    EXPECT_EQ(rest, "TRAILER");
}

// Whatever the size of the blocks read from the source, the bytes are the same and the source is
// left just behind the compressed bytes, also when a block reaches far past them.
TEST(InflatingInputStream, InputBlocksOfAnySizeGiveTheSameResult) {
    const QByteArray payload = samplePayload(300000);
    const QByteArray compressed = RecordingWriter::deflate(payload, 6);
    for (const std::size_t block : {std::size_t{1}, std::size_t{4096}, std::size_t{1} << 18}) {
        std::istringstream source(asString(compressed + QByteArray(300000, 'T')));
        InflatingInputStream in(source, block);
        EXPECT_EQ(readAllInChunks(in, 512000), payload) << "block " << block;
        EXPECT_EQ(static_cast<qsizetype>(source.tellg()), compressed.size()) << "block " << block;
    }
}

// A damaged or cut stream ends early without an error of its own; the result tells why.
TEST(InflatingInputStream, EndsEarlyOnDamage) {
    const QByteArray payload = samplePayload(200000);
    const QByteArray compressed = RecordingWriter::deflate(payload, 6);
    QByteArray damaged = compressed;
    damaged[100] = static_cast<char>(damaged[100] ^ 0x5A);
    const struct {
        const char* name;
        QByteArray source;
        int result;
    } cases[] = {
        {"cut", compressed.left(compressed.size() / 2), Z_BUF_ERROR},
        {"damaged", damaged, Z_DATA_ERROR},
        {"not zlib", QByteArray(64, 'x'), Z_DATA_ERROR},
        {"empty", QByteArray(), Z_BUF_ERROR},
    };
    for (const auto& test : cases) {
        std::istringstream source(asString(test.source));
        InflatingInputStream in(source);
        const QByteArray inflated = readAllInChunks(in, 512000);
        EXPECT_LT(inflated.size(), payload.size()) << test.name;
        EXPECT_TRUE(payload.startsWith(inflated.left(50))) << test.name;
        EXPECT_TRUE(in.inflater().hasEnded()) << test.name;
        EXPECT_EQ(in.inflater().zlibResult(), test.result) << test.name;
        EXPECT_EQ(in.get(), std::char_traits<char>::eof()) << test.name;
    }
}

} // namespace
