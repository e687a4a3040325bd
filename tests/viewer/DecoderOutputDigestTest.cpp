/*
 * Decodes fixed blocks of every own encoding into canary-filled canvases at an offset, then
 * compares a short digest of the whole canvas and the reported changed rectangle with recorded
 * values. Blocks come from the encoder helpers, from seeded noise, or from a hand-built tile
 * stream. Each block is copied into an exactly sized buffer before decodeImage sees it. A digest
 * mismatch means some pixel inside or outside the block differs from the recorded output. The
 * recorded digests hold only for the exact seeds, sizes, offsets and canvases listed.
 */
#include "viewer/ImageFormat.h"

#include "ImageBlockEncoder.h"
#include "ImageTestUtil.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>

#include <random>

using namespace ImageFormat;
using namespace ImageTestUtil;
using Grid = ImageBlockEncoder::PixelGrid;
using Subrect = ImageBlockEncoder::Subrect;

namespace {

// The first 16 hex digits of a SHA-256 over the visible bytes of every scan line.
std::string digestOf(const QImage& image) {
    // Only width × depth / 8 bytes of each line are hashed, so the padding QImage adds to align
    // scan lines never enters the digest; an Indexed8 canvas 45 wide hashes 45 bytes per line
    // though its lines hold 48.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    const qsizetype lineBytes = qsizetype(image.width()) * image.depth() / 8;
    for (int y = 0; y < image.height(); ++y) {
        hash.addData(
            QByteArrayView(reinterpret_cast<const char*>(image.constScanLine(y)), lineBytes));
    }
    // The recorded digests in the cases are compared against exactly this 16-digit prefix.
    return hash.result().toHex().left(16).toStdString();
}

// Values are uniform in [0, range) from a seeded generator, so the same seed always gives the same
// grid; a range of 0x10000 also yields values with bit 15 set, which patternGrid never does.
Grid noise(int width, int height, unsigned range, unsigned seed) {
    std::mt19937 random(seed);
    Grid grid{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        grid.values.push_back(random() % range);
    }
    return grid;
}

// Steps of 37 from first make neighbouring raw-tile pixels differ; the sum is unsigned, so it
// wraps instead of overflowing.
std::vector<unsigned> sequence(int count, unsigned first) {
    std::vector<unsigned> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(first + unsigned(i) * 37u);
    }
    return values;
}

// 40 x 20: six tiles, of 16, 16 and 8 columns and 16 and 4 rows. Background and foreground carry
// over, a raw tile keeps them, and subrectangles reach into the next tile and past the block.
QByteArray handTiles(int encoding, const std::vector<unsigned>& v) {
    // Tiles run left to right, then top to bottom: the first sets both values, the second has
    // none, the third is the 8 × 16 raw tile at (32, 0), the fourth and fifth sit in the 16 × 4
    // strip at row 16, and the sixth, 8 × 4 at (32, 16), paints a 16 × 16 subrectangle reaching
    // (48, 32), the far corner of the expected changed rectangle.
    return ImageBlockEncoder::tilesHeader(40, 20) +
           ImageBlockEncoder::tile(encoding, v[0], v[1], {{12, 0, 8, 4, {}}, {0, 15, 1, 1, {}}}) +
           ImageBlockEncoder::tile(encoding, std::nullopt, std::nullopt, {}) +
           ImageBlockEncoder::rawTile(encoding, sequence(8 * 16, v[2])) +
           ImageBlockEncoder::tile(encoding, std::nullopt, std::nullopt,
                                   {{0, 0, 3, 2, v[3]}, {4, 1, 2, 2, v[4]}}) +
           ImageBlockEncoder::tile(encoding, std::nullopt, v[5], {{1, 1, 2, 2, {}}}) +
           ImageBlockEncoder::tile(encoding, v[6], std::nullopt, {{0, 0, 16, 16, {}}});
}

// One recorded decode: the block, the canvas it goes into, the offset, and the expected digest and
// changed rectangle.
struct Case {
    const char* name;
    int encoding;
    QByteArray block;
    QSize canvas;
    QPoint at;
    const char* digest;
    QRect changed; // every pixel written lies in it
};

// What the decoder wrote for these blocks, what it left alone, and the area it reports as changed
// were recorded from the decoder before it was reworked for speed; they must stay the same, byte
// for byte.
TEST(DecoderOutput, StaysByteIdentical) {
    // Palette indices for the 8-bit hand-built tiles and 555 colours for the 16-bit ones, read by
    // position in handTiles as v[0] to v[6].
    const std::vector<unsigned> indices = {3, 7, 20, 9, 11, 200, 250};
    const std::vector<unsigned> colours = {0x1234, 0xFC00, 0x8001, 0x03E0, 0x801F, 0x4210, 0x7FFF};
    const Case cases[] = {
        {"raw8",
         IMAGE_RAW8,
         ImageBlockEncoder::raw(IMAGE_RAW8, patternGrid(IMAGE_RAW8, 37, 21, 5)),
         {45, 30},
         {3, 2},
         "1714da880916f848",
         QRect{3, 2, 37, 21}},
        {"raw16, bit 15 set or not",
         IMAGE_RAW16,
         ImageBlockEncoder::raw(IMAGE_RAW16, noise(64, 33, 0x10000, 6)),
         {80, 40},
         {5, 4},
         "8a5a7e508fa6b3e5",
         QRect{5, 4, 64, 33}},
        {"rects8 small",
         IMAGE_RECTS8_SMALL,
         ImageBlockEncoder::encodeRects(IMAGE_RECTS8_SMALL, patternGrid(IMAGE_RECTS8, 40, 30, 7)),
         {48, 36},
         {1, 5},
         "6622f71e6db9288c",
         QRect{1, 5, 40, 30}},
        {"rects16 small",
         IMAGE_RECTS16_SMALL,
         ImageBlockEncoder::encodeRects(IMAGE_RECTS16_SMALL, patternGrid(IMAGE_RECTS16, 40, 30, 8)),
         {48, 36},
         {2, 0},
         "80fdfabdeafbd2a0",
         QRect{2, 0, 40, 30}},
        {"rects8 overlapping and past the block",
         IMAGE_RECTS8,
         ImageBlockEncoder::rects(
             IMAGE_RECTS8, 50, 20, 3,
             {{0, 0, 10, 10, 5}, {5, 5, 10, 10, 6}, {0, 0, 0, 7, 9}, {40, 15, 30, 2, 7}}),
         {80, 40},
         {4, 4},
         "3f01a21f74c0f8f6",
         QRect{4, 4, 70, 20}},
        {"rects16",
         IMAGE_RECTS16,
         ImageBlockEncoder::encodeRects(IMAGE_RECTS16, patternGrid(IMAGE_RECTS16, 300, 40, 9)),
         {310, 44},
         {6, 2},
         "4c2bfaf069d8cd90",
         QRect{6, 2, 300, 40}},
        {"tiles8",
         IMAGE_TILES8,
         ImageBlockEncoder::encodeTiles(IMAGE_TILES8, patternGrid(IMAGE_TILES8, 133, 75, 10)),
         {150, 90},
         {7, 3},
         "f6b5941aa041f251",
         QRect{7, 3, 133, 75}},
        {"tiles16",
         IMAGE_TILES16,
         ImageBlockEncoder::encodeTiles(IMAGE_TILES16, patternGrid(IMAGE_TILES16, 133, 75, 11)),
         {150, 90},
         {7, 3},
         "12976f680a8cfa17",
         QRect{7, 3, 133, 75}},
        {"tiles16 of noise",
         IMAGE_TILES16,
         ImageBlockEncoder::encodeTiles(IMAGE_TILES16, noise(70, 45, 0x10000, 12)),
         {70, 45},
         {0, 0},
         "803e5cf59f78c4c9",
         QRect{0, 0, 70, 45}},
        {"tiles8 by hand",
         IMAGE_TILES8,
         handTiles(IMAGE_TILES8, indices),
         {70, 50},
         {10, 10},
         "35bcec3b99898709",
         QRect{10, 10, 48, 32}},
        {"tiles16 by hand",
         IMAGE_TILES16,
         handTiles(IMAGE_TILES16, colours),
         {70, 50},
         {10, 10},
         "68104fade2a2dc97",
         QRect{10, 10, 48, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Paletted encodings need an Indexed8 canvas with a full colour table and the others a
        // 32-bit one; a mismatched destination makes decodeImage fail, as
        // BlocksRefuseDestinationsOfAnotherFormat shows.
        QImage image = isPalettedEncoding(c.encoding)
                           ? canvas8(c.canvas.width(), c.canvas.height())
                           : canvas32(c.canvas.width(), c.canvas.height());
        // The copy sits in a heap buffer of exactly the block's length, so a read one byte past it
        // falls outside the allocation.
        const std::vector<uchar> exact(c.block.begin(), c.block.end());
        // Starts as a null QRect and is set by decodeImage through its last argument.
        QRect changed;
        ASSERT_TRUE(decodeImage(exact.data(), int(exact.size()), c.encoding, &image,
                                ushort(c.at.x()), ushort(c.at.y()), &changed));
        EXPECT_EQ(digestOf(image), c.digest);
        EXPECT_EQ(changed, c.changed);
    }
}

} // namespace
