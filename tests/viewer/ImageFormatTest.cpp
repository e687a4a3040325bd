/*
 * Checks the ImageFormat block decoders and helpers against hand-computed pixels, the test encoder
 * and the picture codecs. Most tests fill a canvas with a canary, decode a block at an offset and
 * then check every pixel, so writes outside the block's rectangle are caught as well as wrong
 * values inside it. Corrupt blocks, wrong destination formats and undecodable pictures must fail
 * and leave the destination equal to a copy taken beforehand. The PrepareImage tests cover when a
 * block's header creates, keeps or rejects an image. The picture tests cover PNG, JPEG and GIF
 * placement and format changes.
 */
#include "viewer/ImageFormat.h"

#include "ImageBlockEncoder.h"
#include "ImageTestUtil.h"
#include "TestPictures.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <memory>

using namespace ImageFormat;
using namespace ImageTestUtil;
using TestPictures::encoded;
using TestPictures::filled;
using Grid = ImageBlockEncoder::PixelGrid;

namespace {

// Every pixel of `image` equals `expected` inside the rectangle at (x, y) and the canary
// outside it.
void expectPlacedIn(const QImage& image, const QImage& expected, int x, int y) {
    // Pixels inside `placed` are compared with `expected` shifted to its own origin; the rest must
    // still hold the canary, read as an index on Indexed8 canvases so the stored byte is checked
    // rather than the palette colour it maps to.
    const QRect placed(x, y, expected.width(), expected.height());
    // ASSERT leaves this helper at the first wrong pixel instead of reporting every pixel of a
    // large image.
    for (int row = 0; row < image.height(); ++row) {
        for (int column = 0; column < image.width(); ++column) {
            const QPoint at(column, row);
            if (placed.contains(at)) {
                ASSERT_EQ(image.pixel(at), expected.pixel(at - placed.topLeft()))
                    << "at " << column << "," << row;
            } else if (image.format() == QImage::Format_Indexed8) {
                ASSERT_EQ(image.pixelIndex(at), kCanaryIndex) << "at " << column << "," << row;
            } else {
                ASSERT_EQ(image.pixel(at), kCanaryColour) << "at " << column << "," << row;
            }
        }
    }
}

// Takes the values by value and moves them, so the brace lists in the cases build a grid without
// an extra copy.
Grid grid(int width, int height, std::vector<unsigned> values) {
    return Grid{width, height, std::move(values)};
}

// rgbOf555 widens each 5-bit channel to 8 bits: 0x4210 has 16 in every channel, and (16 << 3) |
// (16 >> 2) = 132 = 0x84, hence 0xFF848484; bit 15 is ignored, so 0x8000 is black and 0xFFFF is
// white.
TEST(ImageFormat, Rgb555Conversion) {
    const struct {
        unsigned value;
        QRgb expected;
    } cases[] = {
        {0x0000, 0xFF000000}, {0x8000, 0xFF000000}, {0x7FFF, 0xFFFFFFFF}, {0x4210, 0xFF848484},
        {0x7C00, 0xFFFF0000}, {0x03E0, 0xFF00FF00}, {0x001F, 0xFF0000FF}, {0xFFFF, 0xFFFFFFFF},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rgb555ToRgb(uchar(c.value >> 8), uchar(c.value)), c.expected) << c.value;
    }
    // Every one of the 65536 inputs is compared with the reference helper, so the decoder's
    // conversion cannot differ from it for any value.
    for (unsigned value = 0; value < 0x10000; ++value) {
        ASSERT_EQ(rgb555ToRgb(uchar(value >> 8), uchar(value)), rgbOf555(value)) << value;
    }
}

TEST(ImageFormat, PalettedEncodingsAndDefaultPalette) {
    // Among encodings 0 to 255, exactly 1, 8, 12 and 17 count as paletted; every other value,
    // known or not, must report false.
    for (int encoding = 0; encoding < 256; ++encoding) {
        const bool paletted = encoding == 1 || encoding == 8 || encoding == 12 || encoding == 17;
        EXPECT_EQ(isPalettedEncoding(encoding), paletted) << encoding;
    }
    // These indices pin the default palette's two ends, its three pure primaries and one mixed
    // entry.
    EXPECT_EQ(defaultPaletteColor(0), qRgb(0, 0, 0));
    EXPECT_EQ(defaultPaletteColor(7), qRgb(255, 0, 0));
    EXPECT_EQ(defaultPaletteColor(56), qRgb(0, 255, 0));
    EXPECT_EQ(defaultPaletteColor(0xC0), qRgb(0, 0, 255));
    EXPECT_EQ(defaultPaletteColor(255), qRgb(255, 255, 255));
    EXPECT_EQ(defaultPaletteColor(0x92), qRgb(0x49, 0x49, 0xAA));
}

// Hand-computed blocks, decoded at an offset into a larger canvas.
TEST(ImageFormat, HandComputedBlocksDecodeExactly) {
    // Each block is decoded at (3, 2) into a 9 × 7 canvas, so every expected image must fit within
    // 6 × 5 and the rest of the canvas stays canary.
    const struct {
        const char* name;
        int encoding;
        QByteArray block;
        QImage expected;
    } cases[] = {
        {"raw8", IMAGE_RAW8, bytes({0, 2, 0, 1, 10, 11}),
         ImageTestUtil::expectedImage(IMAGE_RAW8, grid(2, 1, {10, 11}))},
        {"raw16", IMAGE_RAW16, bytes({0, 1, 0, 1, 0x42, 0x10}),
         ImageTestUtil::expectedImage(IMAGE_RAW16, grid(1, 1, {0x4210}))},
        {"rects8 small, no rectangles", IMAGE_RECTS8_SMALL, bytes({3, 2, 0, 0, 4}),
         ImageTestUtil::expectedImage(IMAGE_RECTS8_SMALL, grid(3, 2, {4, 4, 4, 4, 4, 4}))},
        {"rects8", IMAGE_RECTS8, bytes({0, 4, 0, 3, 0, 1, 5, 0, 1, 0, 1, 0, 2, 0, 1, 9}),
         ImageTestUtil::expectedImage(IMAGE_RECTS8,
                                      grid(4, 3, {5, 5, 5, 5, 5, 9, 9, 5, 5, 5, 5, 5}))},
        {"rects16 small", IMAGE_RECTS16_SMALL, bytes({2, 2, 0, 1, 0x7F, 0xFF, 0, 0, 1, 1, 0x7C, 0}),
         ImageTestUtil::expectedImage(IMAGE_RECTS16_SMALL,
                                      grid(2, 2, {0x7C00, 0x7FFF, 0x7FFF, 0x7FFF}))},
        {"rects16, later rectangle wins", IMAGE_RECTS16,
         bytes({0, 3, 0, 1, 0, 2, 0x7F, 0xFF,               // 3x1, two rectangles, white
                0, 0, 0, 0, 0, 2, 0,    1,    0x7C, 0x00,   // (0,0) 2x1 red
                0, 1, 0, 0, 0, 2, 0,    1,    0x00, 0x1F}), // (1,0) 2x1 blue
         ImageTestUtil::expectedImage(IMAGE_RECTS16, grid(3, 1, {0x7C00, 0x001F, 0x001F}))},
        {"tiles16, one tile with a subrect", IMAGE_TILES16,
         bytes({0, 3, 0, 2, 0x0E, 0x7F, 0xFF, 0x00, 0x1F, 1, 0x11, 0x00}),
         ImageTestUtil::expectedImage(
             IMAGE_TILES16, grid(3, 2, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x001F, 0x7FFF}))},
        {"tiles16, raw tile", IMAGE_TILES16, bytes({0, 2, 0, 1, 0x01, 0x7C, 0x00, 0x00, 0x1F}),
         ImageTestUtil::expectedImage(IMAGE_TILES16, grid(2, 1, {0x7C00, 0x001F}))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = isPalettedEncoding(c.encoding) ? canvas8(9, 7) : canvas32(9, 7);
        // decode copies the block into an exactly sized buffer, so a decoder that reads past the
        // hand-written bytes is caught by the sanitizer.
        ASSERT_TRUE(decode(c.block, c.encoding, &image, 3, 2));
        expectPlacedIn(image, c.expected, 3, 2);
    }
}

// A 20 × 17 block splits into four tiles, 16 and 4 columns wide by 16 and 1 rows high, so the
// right column and bottom row of tiles are partial.
TEST(ImageFormat, TilesOfA20By17Block) {
    // Hand-written bytes; the second half of the test rebuilds the same block from a tile
    // description, so the two must agree byte for byte.
    QByteArray block = bytes({0, 20, 0, 17, 0x0E, 3, 7, 1, 0xF3, 0x00, 0x00, 0x01});
    for (int i = 0; i < 16; ++i) {
        block += char(i);
    }
    block += bytes({0x18, 1, 9, 0x00, 0x30});
    // 33 = 12 bytes ahead of the raw pixels, 16 raw pixels and 5 bytes for the last tile.
    ASSERT_EQ(block.size(), 33);

    // Expected result: background 3 everywhere, foreground 7 at (15, 3) from the first tile's
    // subrectangle, the raw values 0 to 15 along row 16, and 9 across the 4 × 1 last tile.
    std::vector<unsigned> values(20 * 17, 3);
    values[3 * 20 + 15] = 7;
    for (int x = 0; x < 16; ++x) {
        values[16 * 20 + x] = unsigned(x);
    }
    for (int x = 16; x < 20; ++x) {
        values[16 * 20 + x] = 9;
    }
    // The 24 × 20 canvas with the block at (2, 1) leaves canary on every side of the 20 × 17
    // block.
    QImage image = canvas8(24, 20);
    ASSERT_TRUE(decode(block, IMAGE_TILES8, &image, 2, 1));
    expectPlacedIn(image, ImageTestUtil::expectedImage(IMAGE_TILES8, grid(20, 17, values)), 2, 1);

    const QByteArray built =
        ImageBlockEncoder::tilesHeader(20, 17) +
        ImageBlockEncoder::tile(IMAGE_TILES8, 3, 7, {{15, 3, 1, 1, std::nullopt}}) +
        ImageBlockEncoder::tile(IMAGE_TILES8, std::nullopt, std::nullopt, {}) +
        ImageBlockEncoder::rawTile(IMAGE_TILES8,
                                   {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}) +
        ImageBlockEncoder::tile(IMAGE_TILES8, std::nullopt, std::nullopt, {{0, 0, 4, 1, 9}});
    // Compares the encoder with the hand bytes, so a change on either side of the tile format
    // fails here, not only in round trips.
    EXPECT_EQ(built, block);
}

// Background and foreground carry over between tiles and start at black for every block.
TEST(ImageFormat, TileValuesCarryOverBetweenTiles) {
    // Four 16 × 16 tiles across: (5, 5) lies in the first, (16, 0) and (17, 0) in the second, (40,
    // 9) in the raw third, and (63, 3) and (48, 0) in the fourth.
    const int e = IMAGE_TILES16;
    const QByteArray block =
        ImageBlockEncoder::tilesHeader(64, 16) +
        ImageBlockEncoder::tile(e, std::nullopt, std::nullopt, {}) + // first tile: black
        ImageBlockEncoder::tile(e, 0x7C00, std::nullopt, {{0, 0, 1, 1, 0x001F}}) +
        ImageBlockEncoder::rawTile(e, std::vector<unsigned>(256, 0x03E0)) + // keeps bg and fg
        ImageBlockEncoder::tile(e, std::nullopt, std::nullopt, {{15, 3, 1, 1, std::nullopt}});
    // An ARGB32 destination makes the check on the starting black include its alpha, not just its
    // colour channels.
    QImage image(64, 16, QImage::Format_ARGB32);
    image.fill(kCanaryColour);
    ASSERT_TRUE(decode(block, e, &image));
    EXPECT_EQ(image.pixel(5, 5), 0xFF000000u) << "opaque black, also in an image with alpha";
    EXPECT_EQ(image.pixel(16, 0), 0xFF0000FFu);
    EXPECT_EQ(image.pixel(17, 0), 0xFFFF0000u);
    EXPECT_EQ(image.pixel(40, 9), 0xFF00FF00u);
    EXPECT_EQ(image.pixel(48 + 15, 3), 0xFF0000FFu) << "foreground from the coloured subrect";
    EXPECT_EQ(image.pixel(48, 0), 0xFFFF0000u) << "background from the second tile";

    // A subrectangle of wh 0xFF covers the whole tile; a raw tile may have bit 4 set.
    QByteArray second = ImageBlockEncoder::tilesHeader(32, 16) +
                        bytes({0x0E, 0x12, 0x34, 0x56, 0x78, 1, 0x00, 0xFF});
    second += char(0x11);
    for (int i = 0; i < 256; ++i) {
        second += bytes({0x00, 0x1F});
    }
    QImage other = canvas32(32, 16);
    ASSERT_TRUE(decode(second, e, &other));
    // (0, 0) and (15, 15) are opposite corners of the first tile, so both holding 0x5678 shows the
    // subrectangle spans the whole tile.
    EXPECT_EQ(other.pixel(0, 0), rgbOf555(0x5678));
    EXPECT_EQ(other.pixel(15, 15), rgbOf555(0x5678));
    EXPECT_EQ(other.pixel(31, 15), 0xFF0000FFu);
}

// Pictures through each encoder come back pixel for pixel.
TEST(ImageFormat, EncodedPicturesRoundTrip) {
    const struct {
        int encoding;
        int width;
        int height;
    } cases[] = {
        {IMAGE_RAW8, 37, 21},          {IMAGE_RAW16, 37, 21},   {IMAGE_RECTS8_SMALL, 40, 30},
        {IMAGE_RECTS16_SMALL, 40, 30}, {IMAGE_RECTS8, 300, 40}, {IMAGE_RECTS16, 300, 40},
        {IMAGE_TILES8, 70, 45},        {IMAGE_TILES16, 70, 45}, {IMAGE_TILES8, 16, 16},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        // Seed 17 at the case's size; the 16 × 16 case is a block of exactly one tile.
        const Grid pixels = patternGrid(c.encoding, c.width, c.height, 17);
        QByteArray block;
        // Picks the encoder from the numeric order of the encoding constants, so every rect
        // encoding in the table must sort above IMAGE_RAW16 and no higher than IMAGE_RECTS16.
        if (c.encoding <= IMAGE_RAW16) {
            block = ImageBlockEncoder::raw(c.encoding, pixels);
        } else if (c.encoding <= IMAGE_RECTS16) {
            block = ImageBlockEncoder::encodeRects(c.encoding, pixels);
        } else {
            block = ImageBlockEncoder::encodeTiles(c.encoding, pixels);
        }
        // Five extra columns and three extra rows, with the block at (4, 1), leave canary on all
        // four sides.
        QImage image = isPalettedEncoding(c.encoding) ? canvas8(c.width + 5, c.height + 3)
                                                      : canvas32(c.width + 5, c.height + 3);
        ASSERT_TRUE(decode(block, c.encoding, &image, 4, 1));
        expectPlacedIn(image, ImageTestUtil::expectedImage(c.encoding, pixels), 4, 1);
    }
}

// Corrupt blocks: each fails, changes no pixel and reads nothing past the block.
TEST(ImageFormat, CorruptBlocksChangeNothing) {
    // Shared pieces: a header for a 4 × 4 tile block, and a raw tile of sixteen 16-bit values that
    // left(20) cuts partway through its pixels.
    const QByteArray tiles4x4 = ImageBlockEncoder::tilesHeader(4, 4);
    const QByteArray rawTile16 =
        ImageBlockEncoder::rawTile(IMAGE_TILES16, std::vector<unsigned>(16, 1));
    // Some cases depend on the offset: a 2-wide block at x = 39 ends at column 41 of a 40-wide
    // canvas, and a 2-high block at y = 19 ends at row 21 of 20, so each must be refused as a
    // whole rather than clipped.
    const struct {
        const char* name;
        int encoding;
        QByteArray block;
        int x;
        int y;
    } cases[] = {
        {"empty raw8", IMAGE_RAW8, {}, 0, 0},
        {"raw16 header cut", IMAGE_RAW16, bytes({0, 1, 0}), 0, 0},
        {"rects8 small header cut", IMAGE_RECTS8_SMALL, bytes({1, 1, 0, 0}), 0, 0},
        {"rects16 small header cut", IMAGE_RECTS16_SMALL, bytes({1, 1, 0, 0, 0}), 0, 0},
        {"rects8 header cut", IMAGE_RECTS8, bytes({0, 1, 0, 1, 0, 0}), 0, 0},
        {"rects16 header cut", IMAGE_RECTS16, bytes({0, 1, 0, 1, 0, 0, 0}), 0, 0},
        {"tiles8 header cut", IMAGE_TILES8, bytes({0, 4, 0}), 0, 0},
        {"raw8 one byte short", IMAGE_RAW8, bytes({0, 2, 0, 1, 5}), 0, 0},
        {"raw8 one byte long", IMAGE_RAW8, bytes({0, 2, 0, 1, 5, 5, 5}), 0, 0},
        {"raw16 wrapping size", IMAGE_RAW16, bytes({0xFF, 0xFF, 0x80, 0x01, 1, 2}), 0, 0},
        {"raw8 width 0", IMAGE_RAW8, bytes({0, 0, 0, 1}), 0, 0},
        {"raw8 height 0", IMAGE_RAW8, bytes({0, 1, 0, 0}), 0, 0},
        {"raw8 one column past the right", IMAGE_RAW8, bytes({0, 2, 0, 1, 1, 2}), 39, 0},
        {"raw8 one row past the bottom", IMAGE_RAW8, bytes({0, 1, 0, 2, 1, 2}), 0, 19},
        {"rects8 count past the block", IMAGE_RECTS8, bytes({0, 2, 0, 2, 0, 3, 1}), 0, 0},
        {"rects8 rectangle outside", IMAGE_RECTS8,
         bytes({0, 2, 0, 2, 0, 1, 1, 0, 1, 0, 1, 0, 50, 0, 1, 9}), 0, 0},
        {"rects8 small rectangle at 255", IMAGE_RECTS8_SMALL,
         bytes({2, 2, 0, 1, 1, 255, 255, 255, 255, 9}), 0, 0},
        {"tiles block past the right", IMAGE_TILES8,
         ImageBlockEncoder::tilesHeader(41, 1) + bytes({0, 0, 0}), 0, 0},
        {"tiles cut before a tile", IMAGE_TILES8,
         ImageBlockEncoder::tilesHeader(20, 4) + bytes({0}), 0, 0},
        {"tiles cut inside a raw tile", IMAGE_TILES16, tiles4x4 + rawTile16.left(20), 0, 0},
        {"tiles cut inside subrects", IMAGE_TILES8, tiles4x4 + bytes({0x08, 2, 0x00, 0x00, 0x11}),
         0, 0},
        {"tiles cut inside a value", IMAGE_TILES16, tiles4x4 + bytes({0x02, 0x7F}), 0, 0},
        {"subrect outside the image", IMAGE_TILES8, tiles4x4 + bytes({0x08, 1, 0x00, 0x0F}), 0, 10},
        {"coloured with foreground", IMAGE_TILES8, tiles4x4 + bytes({0x1C, 1, 0, 0}), 0, 0},
        {"coloured without count", IMAGE_TILES8, tiles4x4 + bytes({0x10}), 0, 0},
        {"huge tile block", IMAGE_TILES8, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0}), 0, 0},
        {"unknown encoding 0", 0, bytes({0, 1, 0, 1, 1}), 0, 0},
        {"unknown encoding 3", 3, bytes({0, 1, 0, 1, 1}), 0, 0},
        {"unknown encoding 255", 255, bytes({0, 1, 0, 1, 1}), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The canvas format matches the encoding so each case fails on the block itself, not on
        // the destination check; unknown encodings get an 8-bit canvas.
        QImage image = c.encoding == IMAGE_RAW16 || c.encoding == IMAGE_RECTS16 ||
                               c.encoding == IMAGE_RECTS16_SMALL || c.encoding == IMAGE_TILES16
                           ? canvas32(40, 20)
                           : canvas8(40, 20);
        // A deep copy taken before decoding; comparing with it afterwards proves the failing
        // decode changed no pixel.
        const QImage before = image.copy();
        EXPECT_FALSE(decode(c.block, c.encoding, &image, c.x, c.y));
        EXPECT_EQ(image, before);
    }
}

// An 8-bit block needs an Indexed8 image with a 256-entry table and a 16-bit block a 32-bit image;
// every other pairing, a null image and a null pointer must fail.
TEST(ImageFormat, BlocksRefuseDestinationsOfAnotherFormat) {
    const QByteArray block8 = ImageBlockEncoder::rects(IMAGE_RECTS8, 2, 2, 1, {});
    const QByteArray block16 = ImageBlockEncoder::rects(IMAGE_RECTS16, 2, 2, 0x7FFF, {});
    QImage indexed = canvas8(4, 4);
    QImage rgb = canvas32(4, 4);
    QImage shortTable = canvas8(4, 4);
    shortTable.setColorCount(5);
    QImage grey(4, 4, QImage::Format_Grayscale8);
    grey.fill(0);
    QImage empty;
    const QImage indexedBefore = indexed.copy();
    const QImage rgbBefore = rgb.copy();

    EXPECT_FALSE(decode(block16, IMAGE_RECTS16, &indexed));
    EXPECT_FALSE(decode(block8, IMAGE_RECTS8, &rgb));
    EXPECT_FALSE(decode(block8, IMAGE_RECTS8, &shortTable));
    EXPECT_FALSE(decode(block8, IMAGE_RECTS8, &grey));
    EXPECT_FALSE(decode(block8, IMAGE_RECTS8, &empty));
    EXPECT_FALSE(decode(block8, IMAGE_RECTS8, nullptr));
    EXPECT_EQ(indexed, indexedBefore);
    EXPECT_EQ(rgb, rgbBefore);
    // A failed decode does not create an image for a null destination.
    EXPECT_TRUE(empty.isNull());

    // Filled with 0, so untouched pixels are fully transparent: (1, 1) staying 0 shows the 2 × 2
    // block at (2, 2) wrote only inside its own square, and (3, 3) is opaque white.
    QImage argb(4, 4, QImage::Format_ARGB32);
    argb.fill(0u);
    ASSERT_TRUE(decode(block16, IMAGE_RECTS16, &argb, 2, 2));
    EXPECT_EQ(argb.pixel(3, 3), 0xFFFFFFFFu);
    EXPECT_EQ(argb.pixel(1, 1), 0u);
}

// A 100 × 100 fill at (2, 1) on a 4 × 3 image covers only columns 2 to 3 and rows 1 to 2; a
// zero-width fill writes nothing, so (0, 0) keeps the canary.
TEST(ImageFormat, FillsAreClippedToTheImage) {
    QImage indexed = canvas8(4, 3);
    fillRect8(&indexed, 2, 1, 100, 100, 3);
    fillRect8(&indexed, 0, 0, 0, 5, 4);
    EXPECT_EQ(indexed.pixelIndex(3, 2), 3);
    EXPECT_EQ(indexed.pixelIndex(1, 1), kCanaryIndex);
    EXPECT_EQ(indexed.pixelIndex(0, 0), kCanaryIndex);

    QImage rgb = canvas32(4, 3);
    // A negative origin is clipped too: the 3 × 3 square at (-2, -2) leaves only (0, 0); an x far
    // past the width writes nothing.
    fillRect32(&rgb, -2, -2, 3, 3, 0xFF00FF00u);
    fillRect32(&rgb, 65000, 0, 1000, 1, 0xFF0000FFu);
    EXPECT_EQ(rgb.pixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(rgb.pixel(1, 1), kCanaryColour);
    EXPECT_EQ(rgb.pixel(1, 0), kCanaryColour);
}

// Mirrors decode: an exact-size copy of the block, or nullptr for an empty one, with the image
// passed by reference so a replacement is visible to the test.
class PrepareImage : public ::testing::Test {
protected:
    static Preparation prepare(const QByteArray& block, int encoding, QImage& image) {
        const std::vector<uchar> exact(block.begin(), block.end());
        return prepareImage(exact.empty() ? nullptr : exact.data(), static_cast<int>(exact.size()),
                            encoding, image);
    }
};

// Geometry comes from the block header; a new 8-bit image is Indexed8 with the full default
// palette and index 0 everywhere, and a new 16-bit one is RGB32 black.
TEST_F(PrepareImage, CreatesAndReusesImagesOfTheBlocksGeometry) {
    QImage image;
    const QByteArray rects8 = ImageBlockEncoder::rects(IMAGE_RECTS8, 6, 4, 1, {});
    ASSERT_EQ(prepare(rects8, IMAGE_RECTS8, image), Preparation::Created);
    EXPECT_EQ(image.size(), QSize(6, 4));
    EXPECT_EQ(image.format(), QImage::Format_Indexed8);
    ASSERT_EQ(image.colorCount(), 256);
    EXPECT_EQ(image.color(0xC0), qRgb(0, 0, 255)) << "a new colour table is the default palette";
    EXPECT_EQ(image.pixelIndex(5, 3), 0) << "a new image is filled";

    // Marks the image so Kept can be told apart from a fresh image of the same shape: the colour
    // and the pixel must survive.
    image.setColor(3, qRgb(1, 2, 3));
    image.setPixel(0, 0, 9);
    EXPECT_EQ(prepare(rects8, IMAGE_RECTS8, image), Preparation::Kept);
    EXPECT_EQ(image.color(3), qRgb(1, 2, 3));
    EXPECT_EQ(image.pixelIndex(0, 0), 9);

    // Same size but another depth gives a new image, not a reuse.
    EXPECT_EQ(prepare(ImageBlockEncoder::rects(IMAGE_RECTS16, 6, 4, 1, {}), IMAGE_RECTS16, image),
              Preparation::Created);
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    EXPECT_EQ(image.pixel(5, 3), 0xFF000000u);

    EXPECT_EQ(prepare(bytes({200, 10, 0, 0, 1}), IMAGE_RECTS8_SMALL, image), Preparation::Created);
    EXPECT_EQ(image.size(), QSize(200, 10));

    // Same size and format as the block, yet a 3-entry colour table is enough to force a new image
    // with 256 entries.
    QImage shortTable = canvas8(200, 10);
    shortTable.setColorCount(3);
    image = shortTable;
    EXPECT_EQ(prepare(bytes({200, 10, 0, 0, 1}), IMAGE_RECTS8_SMALL, image), Preparation::Created)
        << "an 8-bit image without a full colour table is not reused";
    EXPECT_EQ(image.colorCount(), 256);

    // For the three picture encodings and the unknown 0, the test expects Created with a null
    // image, whatever image came in.
    for (int encoding : {int(IMAGE_GIF), int(IMAGE_PNG), int(IMAGE_JPEG), 0}) {
        EXPECT_EQ(prepare(rects8, encoding, image), Preparation::Created);
        EXPECT_TRUE(image.isNull());
    }
}

// Every case must be Rejected twice: with an 8 × 8 image, which must stay equal to its copy, and
// with a null image, which must stay null. Unlike decodeImage, which the digest test lets paint
// rectangles past the block, prepareImage rejects the 4 × 4 block whose 4 × 4 rectangle starts at
// (2, 2).
TEST_F(PrepareImage, CorruptBlocksKeepTheImage) {
    const struct {
        const char* name;
        int encoding;
        QByteArray block;
    } cases[] = {
        {"empty", IMAGE_RAW8, {}},
        {"short header", IMAGE_RECTS16, bytes({0, 8, 0})},
        {"wider than 16384", IMAGE_RECTS16, bytes({0x40, 0x01, 0, 1, 0, 0, 0, 0})},
        {"huge", IMAGE_RECTS16, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        {"more than 2^26 pixels", IMAGE_RECTS8, bytes({0x40, 0x00, 0x10, 0x01, 0, 0, 0})},
        {"size rule", IMAGE_RAW8, bytes({0, 2, 0, 2, 1, 2, 3})},
        {"zero width", IMAGE_TILES8, bytes({0, 0, 0, 4})},
        {"tiles cut", IMAGE_TILES16, ImageBlockEncoder::tilesHeader(20, 4) + bytes({0})},
        {"rectangle past its own area", IMAGE_RECTS16,
         ImageBlockEncoder::rects(IMAGE_RECTS16, 4, 4, 1, {{2, 2, 4, 4, 3}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = canvas32(8, 8);
        const QImage before = image.copy();
        EXPECT_EQ(prepare(c.block, c.encoding, image), Preparation::Rejected);
        EXPECT_EQ(image, before);

        QImage created;
        EXPECT_EQ(prepare(c.block, c.encoding, created), Preparation::Rejected);
        EXPECT_TRUE(created.isNull());
    }
}

// A picture decoded into a null image takes the picture's size; into a larger image it is drawn at
// the offset and clipped; a picture larger than the image replaces it.
TEST(ImageFormatPictures, PngPlacementFollowsOffsetAndSize) {
    const QByteArray small = encoded(filled(10, 10, 0xFF00FF00u), "PNG");

    QImage empty;
    ASSERT_TRUE(decode(small, IMAGE_PNG, &empty));
    EXPECT_EQ(empty.size(), QSize(10, 10));
    EXPECT_EQ(empty.pixel(9, 9), 0xFF00FF00u);

    // (10, 10) is just past the 10 × 10 picture, so it still holds the canary.
    QImage corner = canvas32(100, 100);
    ASSERT_TRUE(decode(small, IMAGE_PNG, &corner));
    EXPECT_EQ(corner.size(), QSize(100, 100));
    EXPECT_EQ(corner.pixel(9, 9), 0xFF00FF00u);
    EXPECT_EQ(corner.pixel(10, 10), kCanaryColour);

    // At (95, 95) only a 5 × 5 corner fits; (94, 99) is one column left of it.
    QImage clipped = canvas32(100, 100);
    ASSERT_TRUE(decode(small, IMAGE_PNG, &clipped, 95, 95));
    EXPECT_EQ(clipped.pixel(95, 95), 0xFF00FF00u);
    EXPECT_EQ(clipped.pixel(99, 99), 0xFF00FF00u);
    EXPECT_EQ(clipped.pixel(94, 99), kCanaryColour);

    QImage replaced = canvas32(100, 100);
    ASSERT_TRUE(decode(encoded(filled(200, 200, 0xFF0000FFu), "PNG"), IMAGE_PNG, &replaced));
    EXPECT_EQ(replaced.size(), QSize(200, 200));

    // An Indexed8 destination is converted to RGB32 and its old pixels become their palette
    // colours, so the canary index reads back as its default palette colour.
    QImage indexed = canvas8(100, 100);
    ASSERT_TRUE(decode(small, IMAGE_PNG, &indexed, 5, 5));
    EXPECT_EQ(indexed.format(), QImage::Format_RGB32);
    EXPECT_EQ(indexed.pixel(5, 5), 0xFF00FF00u);
    EXPECT_EQ(indexed.pixel(0, 0), ImageFormat::defaultPaletteColor(kCanaryIndex));
}

// JPEG output is RGB32 even from a greyscale source, and a PNG with alpha comes back ARGB32.
TEST(ImageFormatPictures, PicturesAreNormalisedAndAlphaIsCopied) {
    QImage grey(8, 8, QImage::Format_Grayscale8);
    grey.fill(128);
    QImage fromJpeg;
    ASSERT_TRUE(decode(encoded(grey, "JPEG"), IMAGE_JPEG, &fromJpeg));
    EXPECT_EQ(fromJpeg.format(), QImage::Format_RGB32);

    QImage fromPng;
    ASSERT_TRUE(decode(encoded(filled(4, 4, 0x80FF0000u, QImage::Format_ARGB32), "PNG"), IMAGE_PNG,
                       &fromPng));
    EXPECT_EQ(fromPng.format(), QImage::Format_ARGB32);

    // A fully transparent picture decoded into an RGB32 canvas turns the canvas into ARGB32 and
    // overwrites alpha inside the picture's rectangle, leaving the canary outside.
    QImage translucent = filled(4, 4, 0x00000000u, QImage::Format_ARGB32);
    QImage destination = canvas32(8, 8);
    ASSERT_TRUE(decode(encoded(translucent, "PNG"), IMAGE_PNG, &destination, 2, 2));
    EXPECT_EQ(destination.format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(destination.pixel(3, 3)), 0) << "alpha copied, not blended";
    EXPECT_EQ(destination.pixel(0, 0), kCanaryColour);

    // A 1x1 GIF (Qt cannot write GIF): a red pixel.
    const QByteArray gif =
        bytes({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0xFF, 0,    0, 0,  0,
               0,   ',', 0,   0,   0,   0,   1, 0, 1, 0, 0,    2, 2, 0x44, 0x01, 0, ';'});
    QImage fromGif;
    ASSERT_TRUE(decode(gif, IMAGE_GIF, &fromGif));
    EXPECT_EQ(fromGif.pixel(0, 0), 0xFFFF0000u);
}

// Empty bytes, half a PNG, plain text and a very wide PNG must all fail; a null image stays null
// and a canvas stays equal to a fresh canary canvas of the same size.
TEST(ImageFormatPictures, UndecodablePicturesChangeNothing) {
    const QByteArray png = encoded(filled(4, 4, 0xFF00FF00u), "PNG");
    // One column wider than 16384, which the loop below expects to fail.
    const QByteArray wide = encoded(filled(16385, 1, 0xFF00FF00u), "PNG");
    for (const QByteArray& block :
         {QByteArray(), png.left(png.size() / 2), QByteArray("junk"), wide}) {
        QImage empty;
        EXPECT_FALSE(decode(block, IMAGE_PNG, &empty));
        EXPECT_TRUE(empty.isNull());
        QImage shown = canvas32(6, 6);
        EXPECT_FALSE(decode(block, IMAGE_PNG, &shown, 1, 1));
        EXPECT_EQ(shown, canvas32(6, 6));
    }
}

} // namespace
