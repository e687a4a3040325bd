/*
 * Builds compressed HTTP bodies. Gzip and deflate go through zlib's deflate, which is fed the
 * payload and then the zeros in 1 MB pieces, so no buffer holding all the zeros is ever made. Zstd
 * is built by writing the frame and block headers by hand. The endless variants pair a fixed
 * stream head with a unit of zero output repeated to the wanted size, and never end the stream.
 */
#include "ContentEncoding.h"

#include <zlib.h>

#include <algorithm>

namespace {

constexpr qint64 kZerosPiece = 1024 * 1024;
constexpr qint64 kZstdMaxBlock = 128 * 1024;
const QByteArray kGzipHead("\x1F\x8B\x08\x00\x00\x00\x00\x00\x00\x03", 10);
const QByteArray kZlibHead("\x78\x9C", 2);
// The zstd magic, a descriptor without content size, checksum or dictionary, and a window of
// 128 KB, the largest block.
const QByteArray kZstdHead("\x28\xB5\x2F\xFD\x00\x38", 6);

enum ZstdBlockType { kRawBlock = 0, kRunLengthBlock = 1 };

// Three little-endian bytes of size << 3 | type << 1 | last. A raw block of 131072 bytes that is
// not last gives 00 00 10, and the closing empty raw block gives 01 00 00.
QByteArray zstdBlockHeader(ZstdBlockType type, qint64 size, bool last) {
    const auto value = static_cast<quint32>((size << 3) | (type << 1) | (last ? 1 : 0));
    return QByteArray(1, static_cast<char>(value & 0xFF)) +
           QByteArray(1, static_cast<char>((value >> 8) & 0xFF)) +
           QByteArray(1, static_cast<char>((value >> 16) & 0xFF));
}

QByteArray zstdZerosBlock(qint64 count, bool last) {
    // A run-length block carries its single byte, here zero, after the header: four bytes in all,
    // which decode to count zeros.
    return zstdBlockHeader(kRunLengthBlock, count, last) + QByteArray(1, '\0');
}

QByteArray zstdFrame(const QByteArray& bytes, qint64 zeros) {
    QByteArray frame = kZstdHead;
    // 300000 bytes make raw blocks of 131072, 131072 and 37856. 200000 zeros then make run-length
    // blocks of 131072 and 68928, and the empty last block ends the frame.
    for (qsizetype at = 0; at < bytes.size(); at += kZstdMaxBlock) {
        const QByteArray block = bytes.mid(at, kZstdMaxBlock);
        frame += zstdBlockHeader(kRawBlock, block.size(), false) + block;
    }
    for (qint64 left = zeros; left > 0; left -= kZstdMaxBlock) {
        frame += zstdZerosBlock(std::min(left, kZstdMaxBlock), false);
    }
    return frame + zstdBlockHeader(kRawBlock, 0, true);
}

// Runs the stream over input, then over zeros zero bytes, flushing as told at the end.
QByteArray deflateWith(int windowBits, const QByteArray& input, qint64 zeros, int finalFlush) {
    z_stream stream{};
    // Level 9. A windowBits of MAX_WBITS + 16 writes a gzip wrapper, MAX_WBITS writes a zlib
    // wrapper, and a negative value writes raw deflate.
    deflateInit2(&stream, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY);
    QByteArray out;
    QByteArray buffer(64 * 1024, '\0');
    const QByteArray zeroPiece(kZerosPiece, '\0');
    auto run = [&](const QByteArray& piece, int flush) {
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.constData()));
        stream.avail_in = static_cast<uInt>(piece.size());
        // A full output buffer may mean more output is waiting, so deflate is called again until
        // it leaves room.
        do {
            stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
            stream.avail_out = static_cast<uInt>(buffer.size());
            deflate(&stream, flush);
            out.append(buffer.constData(), buffer.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    };
    run(input, Z_NO_FLUSH);
    for (qint64 left = zeros; left > 0; left -= kZerosPiece) {
        run(zeroPiece.left(std::min(left, kZerosPiece)), Z_NO_FLUSH);
    }
    // An empty call with Z_FINISH writes the trailer. With Z_SYNC_FLUSH it only byte-aligns the
    // output and leaves the stream open.
    run(QByteArray(), finalFlush);
    deflateEnd(&stream);
    return out;
}

QByteArray repeatedTo(const QByteArray& unit, qint64 bytes) {
    QByteArray piece;
    // Appends whole units until the result is at least bytes long, so it overshoots by less than
    // one unit; a zero or negative size gives an empty array.
    while (piece.size() < bytes) {
        piece += unit;
    }
    return piece;
}

} // namespace

namespace ContentEncoding {

QByteArray name(Kind kind) {
    switch (kind) {
    case Kind::Gzip:
        return "gzip";
    case Kind::Deflate:
        return "deflate";
    case Kind::Zstd:
        return "zstd";
    }
    return {};
}

QByteArray encode(Kind kind, const QByteArray& bytes, qint64 zeros) {
    switch (kind) {
    case Kind::Gzip:
        return deflateWith(MAX_WBITS + 16, bytes, zeros, Z_FINISH);
    case Kind::Deflate:
        return deflateWith(MAX_WBITS, bytes, zeros, Z_FINISH);
    case Kind::Zstd:
        return zstdFrame(bytes, zeros);
    }
    return {};
}

QByteArray endlessStart(Kind kind) {
    switch (kind) {
    case Kind::Gzip:
        return kGzipHead;
    case Kind::Deflate:
        return kZlibHead;
    case Kind::Zstd:
        return kZstdHead;
    }
    return {};
}

// A raw deflate run of zeros ends byte-aligned and refers to nothing before it, so it can follow
// either head or itself.
QByteArray endlessZeros(Kind kind, qint64 pieceBytes) {
    const QByteArray unit = kind == Kind::Zstd
                                ? zstdZerosBlock(kZstdMaxBlock, false)
                                : deflateWith(-MAX_WBITS, QByteArray(), kZerosPiece, Z_SYNC_FLUSH);
    return repeatedTo(unit, pieceBytes);
}

} // namespace ContentEncoding
