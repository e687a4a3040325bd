/*
 * Parses one 16-byte update-rectangle record by fixed byte positions.
 */
#include "viewer/UpdateRectangle.h"

#include "archive/BigEndian.h"

namespace {

// Byte positions and sizes within the record; bytes 5 to 8 are not read.
constexpr int kEncodingAt = 0;
// Coordinates take 2 bytes, the block offset 4 and the block size 3, so blockSize is at most
// 0xFFFFFF.
constexpr int kXAt = 1;
constexpr int kYAt = 3;
constexpr int kCoordinateBytes = 2;
constexpr int kBlockOffsetAt = 9;
constexpr int kBlockOffsetBytes = 4;
constexpr int kBlockSizeAt = 13;
constexpr int kBlockSizeBytes = 3;

} // namespace

// Byte 0 is taken as the encoding unchanged. x and y are narrowed to ushort, which loses nothing
// because each is read from 2 bytes.
UpdateRectangle UpdateRectangle::read(const uchar* record) {
    return {record[kEncodingAt],
            static_cast<ushort>(readBigEndianUnsigned(kCoordinateBytes, record, kXAt)),
            static_cast<ushort>(readBigEndianUnsigned(kCoordinateBytes, record, kYAt)),
            readBigEndianUnsigned(kBlockOffsetBytes, record, kBlockOffsetAt),
            readBigEndianUnsigned(kBlockSizeBytes, record, kBlockSizeAt)};
}
