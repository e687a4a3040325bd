/*
 * Tests that AppShareDisplay shows AppShareManager's image after refresh, repaints the areas that
 * decoded updates paint, and draws and hides its pointer; also checks PointerPicture's images and
 * hot spots. Each test resets a manager, usually sets a frame through setImage, and then builds
 * the display and calls refresh. Update records carry offsets returned by addMedia, so each record
 * must be built with the same writer that the FakeArchive later reads.
 */
#include "viewer/AppShareDisplay.h"

#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "RecordingWriter.h"
#include "viewer/AppShareManager.h"
#include "viewer/ImageFormat.h"
#include "viewer/PointerPicture.h"

#include <gtest/gtest.h>

using namespace ImageFormat;

namespace {

// The block's bytes are passed by pointer, so the block must outlive the call.
void setFrame(AppShareManager& manager, const QByteArray& block, int encoding) {
    manager.setImage(static_cast<int>(block.size()), encoding,
                     reinterpret_cast<const uchar*>(block.constData()));
}

// Both sides of each comparison are converted to RGB32, so differences in pixel format do not
// count.
QImage shown(const AppShareDisplay& display) {
    return display.screen().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST(AppShareDisplay, RefreshFollowsTheManagersImage) {
    AppShareManager manager;
    manager.reset();
    AppShareDisplay display(&manager);
    display.refresh();
    EXPECT_EQ(shown(display), manager.image()->convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(display.sizeHint(), QSize(535, 251));

    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS8, 40, 30, 7, {}), IMAGE_RECTS8);
    display.refresh();
    EXPECT_EQ(shown(display), manager.image()->convertToFormat(QImage::Format_RGB32));
    // The size hint follows the frame's size, here 40 by 30.
    EXPECT_EQ(display.sizeHint(), QSize(40, 30));
}

TEST(AppShareDisplay, UpdatesRefreshOnlyTheirRectangle) {
    AppShareManager manager;
    manager.reset();
    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS16, 64, 64, 0x7FFF, {}), IMAGE_RECTS16);
    AppShareDisplay display(&manager);
    display.refresh();

    // A pixel changed behind the manager's back is not shown; the update's rectangle is.
    manager.image()->setPixel(0, 0, 0xFF00FF00u);
    RecordingWriter writer;
    const QByteArray block = ImageBlockEncoder::rects(IMAGE_RECTS16, 5, 4, 0x001F, {});
    // The update is placed at 7,9 with a 5 by 4 block, covering x 7 to 11 and y 9 to 12; pixel
    // 11,12 is its bottom-right corner.
    const QByteArray record = ImageBlockEncoder::updateRecord(
        IMAGE_RECTS16, 7, 9, writer.addMedia(block), static_cast<unsigned>(block.size()));
    FakeArchive archive(writer);
    manager.updateRects(1, reinterpret_cast<const uchar*>(record.constData()),
                        static_cast<unsigned>(record.size()), &archive);
    display.refresh();

    QImage expected = manager.image()->copy();
    // The expected picture is the manager's image with the green pixel set back to white, because
    // the display never repainted that point.
    expected.setPixel(0, 0, 0xFFFFFFFFu);
    EXPECT_EQ(shown(display), expected);
    EXPECT_EQ(shown(display).pixel(11, 12), 0xFF0000FFu);
}

// Rectangles and subrectangles may reach past their block's own area as long as they stay in
// the image; what they paint there is shown too.
TEST(AppShareDisplay, UpdatesPaintingPastTheirBlockAreShownWhole) {
    AppShareManager manager;
    manager.reset();
    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS16, 64, 64, 0x7FFF, {}), IMAGE_RECTS16);
    AppShareDisplay display(&manager);
    display.refresh();

    RecordingWriter writer;
    const QByteArray rects =
        ImageBlockEncoder::rects(IMAGE_RECTS16, 2, 2, 0x001F, {{10, 10, 3, 3, 0x7C00}});
    const QByteArray tiles =
        ImageBlockEncoder::tilesHeader(1, 1) +
        ImageBlockEncoder::tile(IMAGE_TILES16, 0x03E0, 0x7C00, {{15, 15, 1, 1, std::nullopt}});
    const QByteArray records =
        ImageBlockEncoder::updateRecord(IMAGE_RECTS16, 7, 9, writer.addMedia(rects),
                                        static_cast<unsigned>(rects.size())) +
        ImageBlockEncoder::updateRecord(IMAGE_TILES16, 30, 20, writer.addMedia(tiles),
                                        static_cast<unsigned>(tiles.size()));
    FakeArchive archive(writer);
    manager.updateRects(2, reinterpret_cast<const uchar*>(records.constData()),
                        static_cast<unsigned>(records.size()), &archive);
    // These checks confirm that the manager painted past the blocks before the display is tested.
    ASSERT_EQ(manager.image()->pixel(18, 21), 0xFFFF0000u);
    ASSERT_EQ(manager.image()->pixel(45, 35), 0xFFFF0000u);
    display.refresh();

    // The whole picture is compared, so the area the display repaints must include what was
    // painted past each block.
    EXPECT_EQ(shown(display), manager.image()->convertToFormat(QImage::Format_RGB32));
}

TEST(AppShareDisplay, PointerShowsMovesAndHides) {
    AppShareManager manager;
    manager.reset();
    AppShareDisplay display(&manager);
    EXPECT_FALSE(display.isPointerShown());
    display.setPointer(100, 50, POINTER_HAND);
    EXPECT_TRUE(display.isPointerShown());
    EXPECT_EQ(display.pointerPosition(), QPoint(100, 50));
    EXPECT_EQ(display.pointerKind(), POINTER_HAND);
    // Both coordinates at 0xFFFF hide the pointer, while 0xFFFF in one coordinate alone is still
    // shown, at 65535.
    display.setPointer(0xFFFF, 0xFFFF, 0);
    EXPECT_FALSE(display.isPointerShown());
    display.setPointer(0xFFFF, 10, 9);
    EXPECT_TRUE(display.isPointerShown());
    EXPECT_EQ(display.pointerPosition(), QPoint(65535, 10));

    display.refresh();
    // The widget is resized to its hint so that the grab includes the pointer's position.
    display.resize(display.sizeHint());
    display.setPointer(20, 30, POINTER_ARROW);
    const QImage grabbed = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage& arrow = PointerPicture::image(POINTER_ARROW);
    // The arrow's hot spot is 0,0, so the picture's first pixel lands exactly on the pointer's
    // position.
    EXPECT_EQ(grabbed.pixel(20, 30), arrow.pixel(0, 0)) << "the arrow's tip is its hot spot";
}

TEST(PointerPicture, PicturesAndHotSpots) {
    const struct {
        int kind;
        QSize size;
        QPoint hotSpot;
    } cases[] = {
        {POINTER_ARROW, {22, 22}, {0, 0}},
        {POINTER_HAND, {32, 32}, {8, 3}},
        {POINTER_IBEAM, {32, 32}, {5, 7}},
        {POINTER_WAIT, {31, 32}, {15, 16}},
        {4, {22, 22}, {0, 0}},
        {255, {22, 22}, {0, 0}},
    };
    // Kinds 4 and 255 get the arrow's size and hot spot, and each picture must have an alpha
    // channel with a transparent top-right pixel.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QImage& picture = PointerPicture::image(c.kind);
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(PointerPicture::hotSpot(c.kind), c.hotSpot);
        EXPECT_TRUE(picture.hasAlphaChannel());
        EXPECT_EQ(qAlpha(picture.pixel(picture.width() - 1, 0)), 0) << "transparent background";
    }
    // An unknown kind returns the very same image object as the arrow, not a copy.
    EXPECT_EQ(&PointerPicture::image(7), &PointerPicture::image(POINTER_ARROW));
}

} // namespace
