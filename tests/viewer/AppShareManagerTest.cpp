/*
 * Tests AppShareManager by feeding it whole frames through setImage, palettes through setPalette
 * and update records through updateRects, then checking the resulting image and the rectangle that
 * takeChangedRect returns. The fixture resets the manager and takes the changed rectangle before
 * each test, so every test starts on the default screen with no pending change. Update records are
 * 16 bytes each and point, by offset and size, into media appended to a RecordingWriter. A
 * FakeArchive built on that writer serves this media to updateRects. Tests call takeChangedRect
 * between steps so that each check sees only the change made by the step before it.
 */
#include "viewer/AppShareManager.h"

#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "ImageTestUtil.h"
#include "RecordingWriter.h"

#include "viewer/ImageFormat.h"

#include <gtest/gtest.h>

#include <QBuffer>

using namespace ImageFormat;
using namespace ImageTestUtil;
using Grid = ImageBlockEncoder::PixelGrid;

namespace {

// The vector holds exactly the block's bytes and none of the terminating byte that QByteArray
// keeps after its data. An empty block goes in as a null pointer with size 0.
void setFrame(AppShareManager& manager, const QByteArray& block, int encoding) {
    const std::vector<uchar> exact(block.begin(), block.end());
    manager.setImage(static_cast<int>(exact.size()), encoding,
                     exact.empty() ? nullptr : exact.data());
}

// Passes the raw palette bytes and their count unchanged, so a shortened palette reaches the
// manager at its short length.
void setPalette(AppShareManager& manager, const QByteArray& palette) {
    manager.setPalette(reinterpret_cast<const uchar*>(palette.constData()),
                       static_cast<unsigned>(palette.size()));
}

// A palette whose three planes differ: colour n = (red n, green 255 - n, blue n / 2).
QByteArray distinctPalette() {
    std::vector<QRgb> colours;
    for (int n = 0; n < 256; ++n) {
        colours.push_back(qRgb(n, 255 - n, n / 2));
    }
    // The encoder turns the 256 colours into the byte form that setPalette takes.
    return ImageBlockEncoder::palette(colours);
}

// Every pixel holds the same palette index, so any pixel shows the colour that index maps to under
// the current colour table.
QByteArray raw8Frame(int width, int height, unsigned value) {
    return ImageBlockEncoder::raw(IMAGE_RAW8, Grid::filled(width, height, value));
}

class AppShare : public ::testing::Test {
protected:
    // Taking the changed rectangle right after reset drops whatever reset marked, so later
    // takeChangedRect checks see only the test's own changes.
    void SetUp() override {
        manager.reset();
        manager.takeChangedRect();
    }

    // Media for update rectangles: each block appended to the writer; the records point at them.
    QByteArray record(int encoding, int x, int y, const QByteArray& block) {
        // addMedia returns where the block lands in the writer's media. The record keeps that
        // offset and the block's size so that updateRects can fetch the block from the archive.
        const unsigned offset = writer.addMedia(block);
        return ImageBlockEncoder::updateRecord(encoding, x, y, offset,
                                               static_cast<unsigned>(block.size()));
    }

    // With count left at -1, the record count is the byte length divided by 16. An explicit count
    // lets a test claim more records than the bytes hold. The count is narrowed to uchar, and the
    // archive lives only for this call.
    void update(const QByteArray& records, int count = -1) {
        FakeArchive archive(writer);
        const std::vector<uchar> exact(records.begin(), records.end());
        manager.updateRects(static_cast<uchar>(count < 0 ? records.size() / 16 : count),
                            exact.empty() ? nullptr : exact.data(),
                            static_cast<unsigned>(exact.size()), &archive);
    }

    AppShareManager manager;
    RecordingWriter writer;
};

// A fresh manager has no image until reset gives it the 535 by 251 indexed default screen. That
// screen has a short colour table and a white corner. A palette set before a second reset still
// colours the next frame: index 10 maps to (10, 245, 5) under distinctPalette's rule.
TEST_F(AppShare, ResetShowsTheDefaultScreenAndKeepsThePalette) {
    AppShareManager fresh;
    EXPECT_EQ(fresh.image(), nullptr);
    fresh.reset();
    ASSERT_NE(fresh.image(), nullptr);
    EXPECT_EQ(fresh.image()->size(), QSize(535, 251));
    EXPECT_EQ(fresh.image()->format(), QImage::Format_Indexed8);
    EXPECT_LT(fresh.image()->colorCount(), 256);
    EXPECT_EQ(fresh.image()->pixel(0, 0), qRgb(255, 255, 255));

    setPalette(fresh, distinctPalette());
    fresh.reset();
    setFrame(fresh, raw8Frame(3, 2, 10), IMAGE_RAW8);
    EXPECT_EQ(fresh.image()->pixel(2, 1), qRgb(10, 245, 5)) << "the palette survived the reset";
}

// Before any palette is set, paletted frames take the default palette. The second frame has the
// default screen's size, yet it must still get all 256 colours instead of the default screen's
// short table.
TEST_F(AppShare, PalettedFramesBeforeAnyPaletteUseTheDefaultPalette) {
    setFrame(manager, raw8Frame(4, 4, 0xC0), IMAGE_RAW8);
    EXPECT_EQ(manager.image()->pixel(3, 3), qRgb(0, 0, 255));

    // A paletted frame of the default screen's own size still gets a full colour table.
    manager.reset();
    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS8, 535, 251, 7, {}), IMAGE_RECTS8);
    EXPECT_EQ(manager.image()->colorCount(), 256);
    EXPECT_EQ(manager.image()->pixel(534, 250), qRgb(255, 0, 0));
}

// setPalette recolours the shown image at once and marks all of it changed. buildPalette(0) waits
// instead: a later frame of the same size keeps the current table, and only a frame of a new size
// takes the built palette, here the default one.
TEST_F(AppShare, PaletteChangesRecolourAsTheyShould) {
    setFrame(manager, raw8Frame(4, 4, 10), IMAGE_RAW8);
    manager.takeChangedRect();
    setPalette(manager, distinctPalette());
    EXPECT_EQ(manager.image()->pixel(0, 0), qRgb(10, 245, 5)) << "set palette recolours at once";
    EXPECT_EQ(manager.takeChangedRect(), QRect(0, 0, 4, 4));

    manager.buildPalette(0);
    EXPECT_EQ(manager.image()->pixel(0, 0), qRgb(10, 245, 5)) << "built palette waits";
    setFrame(manager, raw8Frame(4, 4, 12), IMAGE_RAW8);
    EXPECT_EQ(manager.image()->pixel(0, 0), qRgb(12, 243, 6))
        << "a frame of the same size keeps the colour table";
    setFrame(manager, raw8Frame(5, 4, 12), IMAGE_RAW8);
    EXPECT_EQ(manager.image()->pixel(0, 0), defaultPaletteColor(12))
        << "a frame of a new size gets the palette";

    // Palette type 2 and a 767-byte palette both leave the default colours in force for the next
    // frame.
    manager.buildPalette(2);
    setPalette(manager, distinctPalette().left(767));
    setFrame(manager, raw8Frame(6, 4, 12), IMAGE_RAW8);
    EXPECT_EQ(manager.image()->pixel(0, 0), defaultPaletteColor(12))
        << "a bad palette type and a short palette are ignored";
}

// After an 8-bit frame, a RECTS16 frame switches the image to RGB32. One updateRects call then
// applies three records in order, and the one-pixel blue block at (1, 1) lands over the red 2 by 2
// block. The changed rect is their union: from (0, 0) to the 20 by 17 tile's far corner, (40 + 20,
// 30 + 17) = (60, 47).
TEST_F(AppShare, SixteenBitFramesAndUpdatesPaintTheScreen) {
    setFrame(manager, raw8Frame(64, 48, 1), IMAGE_RAW8);
    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS16, 64, 48, 0x7FFF, {}), IMAGE_RECTS16);
    EXPECT_EQ(manager.image()->format(), QImage::Format_RGB32);
    EXPECT_EQ(manager.image()->pixel(63, 47), 0xFFFFFFFFu);
    manager.takeChangedRect();

    const Grid tile = patternGrid(IMAGE_TILES16, 20, 17, 3);
    const QByteArray records =
        record(IMAGE_RECTS16_SMALL, 0, 0,
               ImageBlockEncoder::rects(IMAGE_RECTS16_SMALL, 2, 2, 0x7C00, {})) +
        record(IMAGE_TILES16, 40, 30, ImageBlockEncoder::encodeTiles(IMAGE_TILES16, tile)) +
        record(IMAGE_RECTS16, 1, 1, ImageBlockEncoder::rects(IMAGE_RECTS16, 1, 1, 0x001F, {}));
    update(records);

    // Built by hand: a white screen, a red 2 by 2 corner with (1, 1) overwritten blue, then the
    // tile's expected pixels copied in at (40, 30).
    QImage expected(64, 48, QImage::Format_RGB32);
    expected.fill(0xFFFFFFFFu);
    expected.setPixel(0, 0, 0xFFFF0000u);
    expected.setPixel(1, 0, 0xFFFF0000u);
    expected.setPixel(0, 1, 0xFFFF0000u);
    expected.setPixel(1, 1, 0xFF0000FFu);
    const QImage tilePixels = ImageTestUtil::expectedImage(IMAGE_TILES16, tile);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 20; ++x) {
            expected.setPixel(40 + x, 30 + y, tilePixels.pixel(x, y));
        }
    }
    EXPECT_EQ(*manager.image(), expected);
    EXPECT_EQ(manager.takeChangedRect(), QRect(0, 0, 60, 47));
}

// The manager drops records it cannot apply one by one while the others still paint.
TEST_F(AppShare, UpdatesThatCannotBeAppliedAreSkipped) {
    const QImage defaultScreen = manager.image()->copy();
    update(record(IMAGE_RECTS16, 0, 0, ImageBlockEncoder::rects(IMAGE_RECTS16, 4, 4, 0x7C00, {})) +
           record(IMAGE_RECTS8, 0, 0, ImageBlockEncoder::rects(IMAGE_RECTS8, 4, 4, 3, {})));
    EXPECT_EQ(*manager.image(), defaultScreen)
        << "16-bit blocks are refused by the 8-bit default screen, and 8-bit ones by its short "
           "colour table";

    setFrame(manager, raw8Frame(32, 32, 1), IMAGE_RAW8);
    const QImage frame = manager.image()->copy();
    manager.takeChangedRect();
    // Zero records with no bytes must change neither the image nor the changed rect.
    update({}, 0);
    EXPECT_EQ(*manager.image(), frame);
    EXPECT_TRUE(manager.takeChangedRect().isNull());

    const QByteArray block = ImageBlockEncoder::rects(IMAGE_RECTS8, 2, 2, 9, {});
    const QByteArray good = record(IMAGE_RECTS8, 5, 6, block);
    // Offset 100000 lies past the little media written so far. tooLong starts at 0 but asks for
    // one byte more than the media holds, and empty has size 0.
    QByteArray missing = ImageBlockEncoder::updateRecord(IMAGE_RECTS8, 0, 0, 100000, 7);
    QByteArray tooLong =
        ImageBlockEncoder::updateRecord(IMAGE_RECTS8, 0, 0, 0, writer.mediaSize() + 1);
    QByteArray empty = ImageBlockEncoder::updateRecord(IMAGE_RECTS8, 0, 0, 0, 0);

    // Two records are claimed but only 31 bytes are given. The whole call is refused, so even the
    // complete first record is not painted.
    update(good + good.left(15), 2);
    EXPECT_EQ(*manager.image(), frame) << "a count past the record's length changes nothing";

    update(missing + tooLong + empty + good);
    QImage expected = frame.copy();
    for (int y = 6; y < 8; ++y) {
        for (int x = 5; x < 7; ++x) {
            // The frame is indexed, so 9 here is the palette index that the block paints.
            expected.setPixel(x, y, 9);
        }
    }
    EXPECT_EQ(*manager.image(), expected) << "only the rectangle whose block arrived is painted";
    EXPECT_EQ(manager.takeChangedRect(), QRect(5, 6, 2, 2));
}

// Each named case must be refused as a whole, leaving the 64 by 48 screen and its changed rect as
// they were. For a whole frame, the block's area is the new image itself. So the rectangle at (6,
// 6) of size 4, which reaches to 10 in an 8 by 8 frame, lies outside it, although it would fit the
// screen.
TEST_F(AppShare, CorruptFramesChangeNothing) {
    // The screen is larger than the corrupt frames, so that painting one into it would show.
    setFrame(manager, raw8Frame(64, 48, 3), IMAGE_RAW8);
    const QImage frame = manager.image()->copy();
    manager.takeChangedRect();
    using Subrect = ImageBlockEncoder::Subrect;
    const struct {
        const char* name;
        int encoding;
        QByteArray block;
    } cases[] = {
        {"empty", IMAGE_RAW8, {}},
        {"huge rectangles", IMAGE_RECTS16, bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0})},
        {"size rule", IMAGE_RAW8, bytes({0, 9, 0, 9, 1})},
        {"tiles cut", IMAGE_TILES8, ImageBlockEncoder::tilesHeader(40, 8) + bytes({0})},
        {"rectangle past its own area", IMAGE_RECTS8,
         ImageBlockEncoder::rects(IMAGE_RECTS8, 8, 8, 5, {{6, 6, 4, 4, 9}})},
        {"subrectangle past its own area", IMAGE_TILES8,
         ImageBlockEncoder::tilesHeader(4, 4) +
             ImageBlockEncoder::tile(IMAGE_TILES8, 5, 9, {Subrect{2, 2, 8, 8, {}}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFrame(manager, c.block, c.encoding);
        EXPECT_EQ(*manager.image(), frame);
        EXPECT_TRUE(manager.takeChangedRect().isNull());
    }
}

// A picture that does not decode, an unknown encoding 3, or IMAGE_NONE still replaces the screen
// with a null image rather than a null pointer. The next raw frame then shows normally.
TEST_F(AppShare, PictureFramesThatDoNotDecodeEmptyTheScreen) {
    const struct {
        const char* name;
        int encoding;
        QByteArray block;
    } cases[] = {
        {"broken PNG", IMAGE_PNG, QByteArray("\x89PNG\r\n\x1a\n", 8)},
        {"GIF bytes that are no GIF", IMAGE_GIF, QByteArray("GIF89a")},
        {"empty JPEG", IMAGE_JPEG, {}},
        {"unknown encoding", 3, raw8Frame(8, 8, 1)},
        {"no encoding", IMAGE_NONE, raw8Frame(8, 8, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setFrame(manager, raw8Frame(8, 8, 3), IMAGE_RAW8);
        setFrame(manager, c.block, c.encoding);
        ASSERT_NE(manager.image(), nullptr);
        EXPECT_TRUE(manager.image()->isNull());

        setFrame(manager, raw8Frame(8, 8, 0xC0), IMAGE_RAW8);
        EXPECT_EQ(manager.image()->pixel(7, 7), qRgb(0, 0, 255)) << "the next frame shows";
    }
}

// A PNG frame replaces the screen at the picture's size and marks all of it changed. A 16-bit
// update then paints onto the decoded picture.
TEST_F(AppShare, PictureFramesReplaceTheScreen) {
    QImage picture(30, 20, QImage::Format_RGB32);
    picture.fill(0xFF00FF00u);
    // The PNG is written into a QByteArray through a QBuffer, so no file is needed.
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "PNG"));
    setFrame(manager, png, IMAGE_PNG);
    EXPECT_EQ(manager.image()->size(), QSize(30, 20));
    EXPECT_EQ(manager.image()->pixel(29, 19), 0xFF00FF00u);
    EXPECT_EQ(manager.takeChangedRect(), QRect(0, 0, 30, 20));

    update(record(IMAGE_RECTS16, 2, 3, ImageBlockEncoder::rects(IMAGE_RECTS16, 1, 1, 0x001F, {})));
    EXPECT_EQ(manager.image()->pixel(2, 3), 0xFF0000FFu);
}

} // namespace
