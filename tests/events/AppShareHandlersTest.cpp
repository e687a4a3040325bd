/*
 * Tests the app-share handlers for frames, updates, palettes, resets and the pointer by
 * dispatching encoded records through a HandlerTestBench. SetUp allocates a shared screen and a
 * whiteboard and shows the screen, so pixelAt reads the shared screen's page. Frame and update
 * records refer to blocks added to the bench's archive by the frame and rect helpers, which put
 * the returned offset and the block size into the record. Tests compare the screen image, shown
 * pixels, log warnings and media read counts before and after each event.
 */
#include "EventRecordEncoder.h"
#include "HandlerTestBench.h"
#include "ImageBlockEncoder.h"

#include "events/EventType.h"
#include "viewer/AppShareManager.h"
#include "viewer/ContentCanvas.h"
#include "viewer/ContentWhiteboard.h"

#include <QGraphicsPixmapItem>

#include <gtest/gtest.h>

namespace {

using Grid = ImageBlockEncoder::PixelGrid;

constexpr quint16 kScreen = 3;
constexpr quint16 kWhiteboard = 2;
constexpr quint16 kUnknown = 9;
// Palette indices written into the blocks; the colour each shows depends on the palette in force,
// and the tests below set indices 7 and 192 in palettes of their own.
constexpr unsigned kIndexRed = 7;
constexpr unsigned kIndexGreen = 56;
constexpr unsigned kIndexBlue = 192;
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;

// A shared screen on screen and a whiteboard beside it.
class AppShareHandlersTest : public testing::Test {
protected:
    void SetUp() override {
        bench.dispatch(EventType::CONTENT_ALLOCATE,
                       EventRecordEncoder::contentAllocate(kScreen, 1));
        bench.dispatch(EventType::CONTENT_ALLOCATE,
                       EventRecordEncoder::contentAllocate(kWhiteboard, 2));
        bench.dispatch(EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(kScreen));
    }

    // Adds block to the archive on each call and puts its offset and size into the frame record.
    QByteArray frame(quint16 contentId, int encoding, const QByteArray& block) {
        return EventRecordEncoder::appShareFrame(contentId, static_cast<quint8>(encoding),
                                                 bench.archive.addMedia(block),
                                                 static_cast<quint32>(block.size()));
    }

    QByteArray rect(int encoding, int x, int y, const QByteArray& block) {
        // One rectangle of an update record; concatenated, they form the update's payload, and the
        // update's count must match how many there are.
        return EventRecordEncoder::updateRectangle(
            static_cast<quint8>(encoding), static_cast<quint16>(x), static_cast<quint16>(y),
            bench.archive.addMedia(block), static_cast<quint32>(block.size()));
    }

    // An 80 x 60 RAW8 frame, red left of x 40 and blue from it.
    void showRedBlueFrame() {
        bench.dispatch(EventType::APPSHARE_FRAME,
                       frame(kScreen, 1, HandlerTestBench::redBlueRaw8()));
    }

    // Returns a copy of the manager's image, so a saved copy shows any later change when compared.
    QImage screenImage() { return *bench.viewer.getAppShareManager(kScreen)->image(); }
    ContentCanvas* screenPage() {
        return dynamic_cast<ContentCanvas*>(bench.viewer.content(kScreen)->object.get());
    }

    HandlerTestBench bench;
};

TEST_F(AppShareHandlersTest, FramesUpdatesPalettesAndThePointerReachTheScreen) {
    showRedBlueFrame();
    EXPECT_EQ(bench.pixelAt({10, 10}), kRed);
    EXPECT_EQ(bench.pixelAt({70, 10}), kBlue);

    std::vector<QRgb> colours(256, 0xFF000000u);
    colours[kIndexRed] = kGreen;
    colours[kIndexBlue] = kRed;
    // A palette of type 1 recolours the frame already shown without a new frame: the red half
    // turns green and the blue half red.
    bench.dispatch(
        EventType::APPSHARE_PALETTE,
        EventRecordEncoder::appSharePalette(kScreen, 1, ImageBlockEncoder::palette(colours)));
    EXPECT_EQ(bench.pixelAt({10, 10}), kGreen);
    EXPECT_EQ(bench.pixelAt({70, 10}), kRed);

    const QByteArray tile = ImageBlockEncoder::encodeTiles(17, Grid::filled(16, 16, kIndexBlue));
    const QByteArray rects = ImageBlockEncoder::rects(12, 10, 10, kIndexRed, {});
    // Count 2 for two rectangles: a 16 x 16 tile of index 192 at the origin and a rectangles block
    // at (60, 40).
    bench.dispatch(EventType::APPSHARE_UPDATE,
                   EventRecordEncoder::appShareUpdate(
                       kScreen, 2, rect(17, 0, 0, tile) + rect(12, 60, 40, rects)));
    EXPECT_EQ(bench.pixelAt({5, 5}), kRed);     // index 192 in the record's palette
    EXPECT_EQ(bench.pixelAt({65, 45}), kGreen); // index 7
    // The left half outside both rectangles keeps its colour under the new palette.
    EXPECT_EQ(bench.pixelAt({30, 30}), kGreen);

    bench.dispatch(EventType::APPSHARE_POINTER,
                   EventRecordEncoder::appSharePointer(kScreen, 30, 20, 1));
    ASSERT_NE(screenPage()->pointerSprite(), nullptr);
    EXPECT_TRUE(screenPage()->pointerSprite()->isVisible());
    EXPECT_EQ(screenPage()->pointerSprite()->pos(), QPointF(30, 20));
    EXPECT_EQ(screenPage()->pointerKind(), 1);
}

TEST_F(AppShareHandlersTest, ResetPutsTheDefaultPictureBackAndHidesThePointer) {
    showRedBlueFrame();
    bench.dispatch(EventType::APPSHARE_POINTER,
                   EventRecordEncoder::appSharePointer(kScreen, 30, 20, 3));
    bench.dispatch(EventType::APPSHARE_RESET, EventRecordEncoder::appShareReset(kScreen));
    // The reset screen is a 535 x 251 default picture, whatever size the frame before it had.
    EXPECT_EQ(screenImage().size(), QSize(535, 251));
    EXPECT_FALSE(screenPage()->pointerSprite()->isVisible());
    EXPECT_EQ(screenPage()->pointerKind(), 0);
    // The page shows the image's colour with alpha forced opaque.
    EXPECT_EQ(bench.pixelAt({10, 10}), screenImage().pixel(10, 10) | 0xFF000000u);
}

// Events for a whiteboard or an unknown id are dropped silently, before any media read; only the
// pointer goes to whatever page the id names.
TEST_F(AppShareHandlersTest, EventsForAnotherKindOfContentAreDroppedWithoutAMessage) {
    showRedBlueFrame();
    const QImage screen = screenImage();
    for (const quint16 contentId : {kWhiteboard, kUnknown}) {
        SCOPED_TRACE(contentId);
        const QByteArray block = ImageBlockEncoder::raw(1, Grid::filled(8, 8, kIndexGreen));
        const QByteArray records = rect(1, 0, 0, block);
        const int reads = bench.archive.mediaReads;
        bench.log.clear();
        bench.dispatch(EventType::APPSHARE_FRAME, frame(contentId, 1, block));
        bench.dispatch(EventType::APPSHARE_UPDATE,
                       EventRecordEncoder::appShareUpdate(contentId, 1, records));
        bench.dispatch(EventType::APPSHARE_PALETTE,
                       EventRecordEncoder::appSharePalette(contentId, 1, QByteArray(768, '\x10')));
        bench.dispatch(EventType::APPSHARE_RESET, EventRecordEncoder::appShareReset(contentId));
        bench.dispatch(EventType::APPSHARE_POINTER,
                       EventRecordEncoder::appSharePointer(contentId, 5, 5, 0));
        EXPECT_EQ(bench.archive.mediaReads, reads);
        EXPECT_TRUE(bench.log.lines().isEmpty()) << bench.log.lines().join('\n').toStdString();
        EXPECT_EQ(screenImage(), screen);
    }
    // The pointer is the Viewer's to place: a whiteboard shows it too.
    EXPECT_TRUE(bench.viewer.getWhiteboard(kWhiteboard)->pointerSprite()->isVisible());
}

// A frame block that is missing, empty or too short for its header never changes the screen.
TEST_F(AppShareHandlersTest, FramesWithoutAUsableBlockChangeNothing) {
    showRedBlueFrame();
    const QImage screen = screenImage();
    // Points 100 bytes past the end of the block just added, so the range cannot be read.
    const unsigned past = bench.archive.addMedia(QByteArray(4, '\0')) + 100;
    const QByteArray huge16 =
        QByteArray::fromHex("B505B505") + QByteArray(9266, '\x11'); // 46341 x 46341, 9270 bytes
    const struct {
        const char* what;
        QByteArray record;
    } cases[] = {
        {"range past the media", EventRecordEncoder::appShareFrame(kScreen, 1, past, 40)},
        {"size 0", EventRecordEncoder::appShareFrame(kScreen, 1, 0, 0)},
        {"3-byte RAW8 block", frame(kScreen, 1, QByteArray::fromHex("005000"))},
        {"1-byte RECTS16_SMALL block", frame(kScreen, 9, QByteArray(1, '\x01'))},
        {"RAW16 whose size wraps in 32 bits", frame(kScreen, 2, huge16)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bench.dispatch(EventType::APPSHARE_FRAME, c.record);
        EXPECT_EQ(screenImage(), screen);
        // The left half of the red and blue frame must stay red after each case.
        EXPECT_EQ(bench.pixelAt({10, 10}), kRed);
    }
}

TEST_F(AppShareHandlersTest, UpdatesAreBoundByTheirRecordAndTheScreen) {
    showRedBlueFrame();
    const QImage screen = screenImage();
    const QByteArray green8 = ImageBlockEncoder::raw(1, Grid::filled(4, 4, kIndexGreen));
    const QByteArray green16 = ImageBlockEncoder::raw(2, Grid::filled(4, 4, 0x03E0));
    const QByteArray oneRecord = rect(1, 0, 0, green8);

    bench.log.clear();
    bench.dispatch(EventType::APPSHARE_UPDATE,
                   EventRecordEncoder::appShareUpdate(kScreen, 0, QByteArray()));
    EXPECT_EQ(screenImage(), screen);
    EXPECT_TRUE(bench.log.lines().join('\n').contains("ContentCanvas::setImage("))
        << "a count of 0 still refreshes the page";

    const struct {
        const char* what;
        QByteArray record;
        const char* warning;
    } refused[] = {
        {"three rectangles announced, one present",
         EventRecordEncoder::appShareUpdate(kScreen, 3, oneRecord),
         "WARNING: AppShareManager: check failed: count * 16 <= length"},
        {"a record cut short", EventRecordEncoder::appShareUpdate(kScreen, 1, oneRecord.left(15)),
         "WARNING: AppShareManager: check failed: count * 16 <= length"},
        {"a 16-bit rectangle on an 8-bit screen",
         EventRecordEncoder::appShareUpdate(kScreen, 1, rect(2, 0, 0, green16)), "WARNING: "},
        {"a rectangle whose block is missing",
         EventRecordEncoder::appShareUpdate(
             kScreen, 1, EventRecordEncoder::updateRectangle(1, 0, 0, 1u << 30, 20)),
         "WARNING: "},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.what);
        bench.log.clear();
        bench.dispatch(EventType::APPSHARE_UPDATE, c.record);
        EXPECT_EQ(screenImage(), screen);
        EXPECT_FALSE(bench.log.linesStartingWith(c.warning).isEmpty())
            << bench.log.lines().join('\n').toStdString();
    }

    // After a reset the screen is the 8-bit default picture: 16-bit updates are refused there too.
    bench.dispatch(EventType::APPSHARE_RESET, EventRecordEncoder::appShareReset(kScreen));
    const QImage defaultScreen = screenImage();
    bench.dispatch(EventType::APPSHARE_UPDATE,
                   EventRecordEncoder::appShareUpdate(kScreen, 1, rect(2, 0, 0, green16)));
    EXPECT_EQ(screenImage(), defaultScreen);
}

TEST_F(AppShareHandlersTest, PaletteTypesOtherThanTheTwoKnownOnesKeepThePalette) {
    std::vector<QRgb> colours(256, 0xFF000000u);
    colours[kIndexRed] = kGreen;
    // Index 7 maps to green here, so the first frame's red half shows green only if this palette
    // is used.
    const QByteArray palette = ImageBlockEncoder::palette(colours);
    // Sent before any frame, the palette still colours the frame that follows.
    bench.dispatch(EventType::APPSHARE_PALETTE,
                   EventRecordEncoder::appSharePalette(kScreen, 1, palette));
    showRedBlueFrame();
    ASSERT_EQ(bench.pixelAt({10, 10}), kGreen);

    const struct {
        const char* what;
        QByteArray record;
    } ignored[] = {
        {"type 2", EventRecordEncoder::appSharePalette(kScreen, 2, palette)},
        {"type 255", EventRecordEncoder::appSharePalette(kScreen, 255)},
        {"type 1 with 767 bytes",
         EventRecordEncoder::appSharePalette(kScreen, 1, palette.left(767))},
        {"type 1 with none", EventRecordEncoder::appSharePalette(kScreen, 1)},
    };
    for (const auto& c : ignored) {
        SCOPED_TRACE(c.what);
        bench.log.clear();
        bench.dispatch(EventType::APPSHARE_PALETTE, c.record);
        // Every refused palette writes a warning rather than failing silently.
        EXPECT_FALSE(bench.log.linesStartingWith("WARNING: ").isEmpty());
        // A new frame of another size is coloured with the palette kept.
        bench.dispatch(
            EventType::APPSHARE_FRAME,
            frame(kScreen, 1, ImageBlockEncoder::raw(1, Grid::filled(20, 20, kIndexRed))));
        showRedBlueFrame();
        EXPECT_EQ(bench.pixelAt({10, 10}), kGreen);
    }

    // Type 0, with no bytes after its type, installs the default palette for the next new frame.
    bench.dispatch(EventType::APPSHARE_PALETTE, EventRecordEncoder::appSharePalette(kScreen, 0));
    // The picture on screen keeps its colours until a new frame arrives.
    EXPECT_EQ(bench.pixelAt({10, 10}), kGreen);
    bench.dispatch(EventType::APPSHARE_FRAME,
                   frame(kScreen, 1, ImageBlockEncoder::raw(1, Grid::filled(20, 20, kIndexRed))));
    EXPECT_EQ(bench.pixelAt({10, 10}), kRed);
}

TEST_F(AppShareHandlersTest, PointerEventsMoveHideAndChangeThePointer) {
    const struct {
        quint16 x;
        quint16 y;
        quint8 kind;
        bool shown;
    } steps[] = {
        {100, 50, 0, true},    {0xFFFF, 0xFFFF, 0, false}, {0xFFFF, 10, 2, true},
        {10, 0xFFFF, 9, true}, {0xFFFF, 0xFFFF, 9, false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(testing::Message() << step.x << "," << step.y << " kind " << int(step.kind));
        bench.dispatch(EventType::APPSHARE_POINTER,
                       EventRecordEncoder::appSharePointer(kScreen, step.x, step.y, step.kind));
        const QGraphicsPixmapItem* pointer = screenPage()->pointerSprite();
        ASSERT_NE(pointer, nullptr);
        EXPECT_EQ(pointer->isVisible(), step.shown);
        EXPECT_EQ(screenPage()->pointerKind(), step.kind);
        // A hidden pointer's position is not checked.
        if (step.shown) {
            EXPECT_EQ(pointer->pos(), QPointF(step.x, step.y));
        }
    }
}

} // namespace
