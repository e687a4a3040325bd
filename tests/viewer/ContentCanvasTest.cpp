/*
 * Tests ContentCanvas, ContentLabel and PointerPicture. The canvas tests cover how it sizes itself
 * to the picture it shows, and how the pointer sprite is created, moved, hidden and replaced. They
 * also cover how refreshImage follows a shared screen kept by AppShareManager, and how pages and
 * the stacks showing them can be destroyed in either order. Screens are built by feeding encoded
 * blocks to a manager, and render lets the canvas be compared pixel by pixel.
 */
#include "viewer/ContentCanvas.h"

#include "CanvasTestUtil.h"
#include "FakeArchive.h"
#include "ImageBlockEncoder.h"
#include "MessageLog.h"
#include "RecordingWriter.h"
#include "TestPictures.h"
#include "viewer/AppShareManager.h"
#include "viewer/CanvasBackgroundItem.h"
#include "viewer/ContentLabel.h"
#include "viewer/ImageFormat.h"
#include "viewer/PointerPicture.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QPointer>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace CanvasTestUtil;
using TestPictures::filled;
using namespace ImageFormat;

namespace {

// A freed sprite's address may be reused at once; a mark set on a sprite tells it apart.
void mark(QGraphicsItem* item) {
    // Data key 0 holds the mark. A replacement sprite is a new item, so it lacks the mark.
    item->setData(0, "marked");
}

bool isMarked(const QGraphicsItem* item) {
    return item->data(0).toString() == "marked";
}

constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;

void setFrame(AppShareManager& manager, const QByteArray& block, int encoding) {
    manager.setImage(static_cast<int>(block.size()), encoding,
                     reinterpret_cast<const uchar*>(block.constData()));
}

// takeChangedRect returns the pending change and clears it, so each refresh sends only what
// changed since the last one.
void refresh(ContentCanvas& canvas, AppShareManager& manager) {
    canvas.refreshImage(manager.image(), manager.takeChangedRect());
}

// The manager's screen may be indexed; converting it to RGB32 lets it be compared with render's
// output.
QImage screenOf(const AppShareManager& manager) {
    return manager.image()->convertToFormat(QImage::Format_RGB32);
}

TEST(ContentCanvas, StartsAsAnEmptyOnePixelCanvas) {
    ContentCanvas canvas;
    EXPECT_EQ(canvas.canvasSize(), QSize(1, 1));
    EXPECT_EQ(canvas.imageSprite(), nullptr);
    EXPECT_EQ(canvas.pointerSprite(), nullptr);
    EXPECT_EQ(canvas.pointerKind(), 0);
    EXPECT_EQ(canvas.widget()->objectName(), "ContentCanvas_canvasView");
    EXPECT_EQ(canvas.widget()->parent(), nullptr);
    EXPECT_EQ(canvas.view()->alignment(), Qt::AlignLeft | Qt::AlignTop);
}

// The canvas must keep its own copy, as the caller's later blue fill shows, and it logs one
// setImage call. Replacing an existing image logs the deletion of the old one.
TEST(ContentCanvas, SetImageKeepsACopyAndSizesTheCanvas) {
    ContentCanvas canvas;
    MessageLog log;
    QImage picture = filled(30, 20, kRed);
    canvas.setImage(&picture);
    picture.fill(kBlue);
    EXPECT_EQ(canvas.canvasSize(), QSize(30, 20));
    EXPECT_EQ(canvas.imageSprite()->zValue(), -10000);
    EXPECT_EQ(canvas.imageSprite()->pos(), QPointF(0, 0));
    EXPECT_EQ(render(canvas), filled(30, 20, kRed)) << "the caller's image stays the caller's";
    EXPECT_EQ(log.linesStartingWith("ContentCanvas::setImage(").size(), 1);
    EXPECT_FALSE(log.contains("setImage: deleting old image"));

    // A picture of the canvas's own size keeps the size that a resize gave it.
    canvas.resizeCanvas(50, 40);
    const QImage sameSize = filled(50, 40, kBlue);
    canvas.setImage(&sameSize);
    EXPECT_EQ(canvas.canvasSize(), QSize(50, 40));
    EXPECT_TRUE(log.contains("setImage: deleting old image"));
    const QImage smaller = filled(10, 5, kRed);
    canvas.setImage(&smaller);
    EXPECT_EQ(canvas.canvasSize(), QSize(10, 5));
}

// A null picture gives a 0 by 0 canvas that shows nothing, however far its items reach.
TEST(ContentCanvas, NullImageGivesAnEmptyCanvas) {
    ContentCanvas canvas;
    const QImage picture = filled(30, 20, kRed);
    canvas.setImage(&picture);
    canvas.setPointer(5, 5, POINTER_ARROW);
    const QImage null;
    canvas.setImage(&null);
    EXPECT_EQ(canvas.canvasSize(), QSize(0, 0));
    EXPECT_EQ(canvas.canvas()->sceneRect().topLeft(), QPointF(0, 0));
    EXPECT_LT(canvas.canvas()->sceneRect().width(), 1);
    EXPECT_LT(canvas.canvas()->sceneRect().height(), 1);
    EXPECT_EQ(paintedArea(render(canvas, QSize(40, 40))), QRect());

    canvas.resizeCanvas(0, 50);
    EXPECT_EQ(canvas.canvas()->sceneRect(), QRectF(0, 0, 0, 50));
}

// The wait pointer at (15, 5) would reach past the 20 by 10 picture, yet only the picture's area
// is painted.
TEST(ContentCanvas, ItemsOutsideTheCanvasAreNotDrawn) {
    ContentCanvas canvas;
    const QImage picture = filled(20, 10, kRed);
    canvas.setImage(&picture);
    canvas.setPointer(15, 5, POINTER_WAIT);
    EXPECT_EQ(paintedArea(render(canvas, QSize(60, 60))), QRect(0, 0, 20, 10));
}

// 0xFFFF in both coordinates hides the pointer, while 0xFFFF in only one is an ordinary position.
// A move keeps the sprite, a new kind replaces it, and the sprite sits at z 10000, above the
// picture at -10000.
TEST(ContentCanvas, PointerSpriteLifecycle) {
    ContentCanvas canvas;
    const QImage picture = filled(100, 100, kBlue);
    canvas.setImage(&picture);

    canvas.setPointer(0xFFFF, 0xFFFF, POINTER_ARROW);
    QGraphicsPixmapItem* first = canvas.pointerSprite();
    ASSERT_NE(first, nullptr) << "the first call creates the sprite, even hidden and of kind 0";
    EXPECT_FALSE(first->isVisible());
    EXPECT_EQ(first->zValue(), 10000);
    mark(first);

    canvas.setPointer(40, 50, POINTER_ARROW);
    EXPECT_TRUE(isMarked(canvas.pointerSprite())) << "a move keeps the sprite";
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->pos(), QPointF(40, 50));

    canvas.setPointer(60, 70, POINTER_HAND);
    QGraphicsPixmapItem* hand = canvas.pointerSprite();
    EXPECT_FALSE(isMarked(hand)) << "a new kind replaces the sprite";
    mark(hand);
    EXPECT_EQ(hand->pos(), QPointF(60, 70));
    EXPECT_TRUE(hand->isVisible());
    // The offset is minus the hand's hot spot (8, 3), so pos is where the hot spot lands.
    EXPECT_EQ(hand->offset(), QPointF(-8, -3));
    EXPECT_EQ(canvas.pointerKind(), POINTER_HAND);

    canvas.setPointer(0xFFFF, 10, POINTER_HAND);
    EXPECT_TRUE(isMarked(canvas.pointerSprite()));
    EXPECT_TRUE(hand->isVisible());
    EXPECT_EQ(hand->pos(), QPointF(65535, 10));

    canvas.setPointer(0xFFFF, 0xFFFF, POINTER_HAND);
    EXPECT_FALSE(hand->isVisible());
    EXPECT_TRUE(isMarked(canvas.pointerSprite()));
}

// Kinds outside the table show the arrow; the kind itself is kept, so that another unknown kind
// still counts as a change.
TEST(ContentCanvas, UnknownPointerKindsShowTheArrow) {
    ContentCanvas canvas;
    const QImage picture = filled(60, 60, kBlue);
    canvas.setImage(&picture);
    // Kind 4 is outside the table. The sprite shows the 22 by 22 arrow at offset 0, yet
    // pointerKind reports 4.
    canvas.setPointer(10, 10, 4);
    QGraphicsPixmapItem* four = canvas.pointerSprite();
    mark(four);
    EXPECT_EQ(canvas.pointerKind(), 4);
    EXPECT_EQ(four->offset(), QPointF(0, 0));
    EXPECT_EQ(four->pixmap().size(), QSize(22, 22));
    // Kind 5 differs from the kept 4, so the sprite is replaced even though both show the arrow.
    canvas.setPointer(10, 10, 5);
    EXPECT_FALSE(isMarked(canvas.pointerSprite()));
    EXPECT_EQ(canvas.pointerKind(), 5);
    canvas.setPointer(10, 10, 255);
    EXPECT_EQ(canvas.pointerSprite()->pixmap().size(), QSize(22, 22));
}

// The pointer picture's hot spot lands on the pointer's position, for every kind.
TEST(ContentCanvas, PointerIsDrawnWithItsHotSpotAtThePosition) {
    // Kind 9 is unknown. What differs from the blue background must match the picture's area of
    // non-transparent-black pixels, shifted by the position minus the hot spot. Every fully opaque
    // pixel must appear unchanged.
    for (int kind : {0, 1, 2, 3, 9}) {
        SCOPED_TRACE(kind);
        ContentCanvas canvas;
        const QImage picture = filled(100, 100, kBlue);
        canvas.setImage(&picture);
        canvas.setPointer(40, 50, static_cast<unsigned char>(kind));
        const QImage shown = render(canvas);
        const QImage expected = PointerPicture::image(kind);
        const QPoint origin = QPoint(40, 50) - PointerPicture::hotSpot(kind);
        EXPECT_EQ(
            paintedArea(shown, kBlue),
            paintedArea(expected.convertToFormat(QImage::Format_ARGB32), 0).translated(origin));
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb pixel = expected.pixel(x, y);
                if (qAlpha(pixel) == 255) {
                    ASSERT_EQ(shown.pixel(origin + QPoint(x, y)), pixel) << x << "," << y;
                }
            }
        }
    }
}

// The picture's corners sit one frame width inside the view, and a pixel just past its right edge
// is not red.
TEST(ContentCanvas, ViewShowsTheCanvasFromItsTopLeftCorner) {
    ContentCanvas canvas;
    const QImage picture = filled(40, 30, kRed);
    canvas.setImage(&picture);
    QWidget* view = canvas.widget();
    view->resize(200, 150);
    view->show();
    const QImage grabbed = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int frame = canvas.view()->frameWidth();
    EXPECT_EQ(grabbed.pixel(frame, frame), kRed);
    EXPECT_EQ(grabbed.pixel(frame + 39, frame + 29), kRed);
    EXPECT_NE(grabbed.pixel(frame + 41, frame + 10), kRed);
    view->hide();
}

// The first refresh shows the 535 by 251 default screen. A later frame of another size resizes the
// canvas to 40 by 30.
TEST(ContentCanvas, RefreshFollowsTheSharedScreen) {
    AppShareManager manager;
    manager.reset();
    ContentCanvas canvas;
    refresh(canvas, manager);
    EXPECT_EQ(render(canvas), screenOf(manager));
    EXPECT_EQ(canvas.canvasSize(), QSize(535, 251));

    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS8, 40, 30, 7, {}), IMAGE_RECTS8);
    refresh(canvas, manager);
    EXPECT_EQ(render(canvas), screenOf(manager));
    EXPECT_EQ(canvas.canvasSize(), QSize(40, 30));
}

// The first refresh copies the whole 64 by 64 screen, and the mark then tracks whether the
// background sprite is replaced.
TEST(ContentCanvas, RefreshCopiesOnlyTheChangedRectangle) {
    AppShareManager manager;
    manager.reset();
    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS16, 64, 64, 0x7FFF, {}), IMAGE_RECTS16);
    ContentCanvas canvas;
    refresh(canvas, manager);
    mark(canvas.imageSprite());

    // A pixel changed behind the manager's back is not shown; the update's rectangle is.
    manager.image()->setPixel(0, 0, 0xFF00FF00u);
    RecordingWriter writer;
    const QByteArray block = ImageBlockEncoder::rects(IMAGE_RECTS16, 5, 4, 0x001F, {});
    const QByteArray record = ImageBlockEncoder::updateRecord(
        IMAGE_RECTS16, 7, 9, writer.addMedia(block), static_cast<unsigned>(block.size()));
    FakeArchive archive(writer);
    manager.updateRects(1, reinterpret_cast<const uchar*>(record.constData()),
                        static_cast<unsigned>(record.size()), &archive);
    // The changed rect covers only the 5 by 4 block at (7, 9), so (11, 12) turns blue while the
    // pixel set directly at (0, 0) stays white on the canvas.
    refresh(canvas, manager);

    QImage expected = screenOf(manager);
    expected.setPixel(0, 0, kWhite);
    EXPECT_EQ(render(canvas), expected);
    EXPECT_EQ(render(canvas).pixel(11, 12), kBlue);
    EXPECT_TRUE(isMarked(canvas.imageSprite())) << "the background is updated in place";
}

// Rectangles and subrectangles may reach past their block's own area as long as they stay in
// the image; what they paint there is shown too.
TEST(ContentCanvas, RefreshShowsUpdatesPaintingPastTheirBlock) {
    AppShareManager manager;
    manager.reset();
    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS16, 64, 64, 0x7FFF, {}), IMAGE_RECTS16);
    ContentCanvas canvas;
    refresh(canvas, manager);

    RecordingWriter writer;
    // The subrectangle at (10, 10) of the block placed at (7, 9) paints pixels 17 to 19 across and
    // 19 to 21 down. The tile's subrectangle at (15, 15) lands at (45, 35) from (30, 20). The
    // changed rect must cover both for the render to match.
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
    ASSERT_EQ(manager.image()->pixel(18, 21), kRed);
    ASSERT_EQ(manager.image()->pixel(45, 35), kRed);
    refresh(canvas, manager);

    EXPECT_EQ(render(canvas), screenOf(manager));
}

// A background that shows another picture (a slide shown on the content) is replaced whole by
// the next refresh, whatever changed on the shared screen.
TEST(ContentCanvas, RefreshAfterAnotherPictureShowsTheWholeScreen) {
    AppShareManager manager;
    manager.reset();
    setFrame(manager, ImageBlockEncoder::rects(IMAGE_RECTS16, 64, 64, 0x7FFF, {}), IMAGE_RECTS16);
    ContentCanvas canvas;
    refresh(canvas, manager);
    const QImage slide = filled(64, 64, kRed);
    canvas.setImage(&slide);

    // The changed rect is only 2 by 2, but the slide makes the whole background differ from the
    // screen, so the whole screen must appear.
    canvas.refreshImage(manager.image(), QRect(0, 0, 2, 2));
    EXPECT_EQ(render(canvas), screenOf(manager));

    // After resizeCanvas, a refresh still sets the size back to the screen's 64 by 64.
    canvas.resizeCanvas(100, 100);
    canvas.refreshImage(manager.image(), QRect(0, 0, 2, 2));
    EXPECT_EQ(canvas.canvasSize(), QSize(64, 64));
}

// The label page shows its picture centred on an auto-filled white background and keeps a copy, as
// the later blue fill shows. setPointer is only called, since a label page shows no pointer.
TEST(ContentLabel, ShowsACopyOfThePictureCentredOnWhite) {
    ContentLabel page;
    QLabel* label = page.label();
    EXPECT_EQ(page.widget(), label);
    EXPECT_EQ(label->objectName(), "ContentLabel_label");
    EXPECT_EQ(label->alignment(), Qt::AlignCenter);
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(label->autoFillBackground());
    QImage picture = filled(12, 8, kRed);
    page.setImage(&picture);
    picture.fill(kBlue);
    EXPECT_EQ(label->pixmap().toImage().convertToFormat(QImage::Format_RGB32), filled(12, 8, kRed));
    page.setPointer(1, 1, 0);
}

// A page's widget joins the stack that shows it; the page and the stack may go in either order,
// and a page never shown takes its widget with it.
TEST(ContentPage, ThePageAndTheStackThatShowsItGoInEitherOrder) {
    const std::vector<std::function<std::unique_ptr<ContentWidget>()>> pages = {
        [] { return std::make_unique<ContentLabel>(); },
        [] { return std::make_unique<ContentCanvas>(); },
    };
    // For each page type there are three orders. In the first, the page goes first, deleting its
    // widget and so removing it from the stack. In the second, the stack goes first and deletes
    // the widget it holds, and the page destroyed after it must not touch that widget again. In
    // the third, the page is never added and deletes its widget itself.
    for (const auto& makePage : pages) {
        auto page = makePage();
        const QPointer<QWidget> widget = page->widget();
        auto stack = std::make_unique<QStackedWidget>();
        stack->addWidget(widget);
        page.reset();
        EXPECT_TRUE(widget.isNull());
        EXPECT_EQ(stack->count(), 0);

        page = makePage();
        stack->addWidget(page->widget());
        stack.reset();
        page.reset();

        page = makePage();
        const QPointer<QWidget> neverShown = page->widget();
        page.reset();
        EXPECT_TRUE(neverShown.isNull());
    }
}

// Unknown kinds 4 and 255 take the arrow's size and hot spot. Every picture has an alpha channel
// and a transparent top-right corner, and kind 7 returns the arrow's very image object, not a
// copy.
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const QImage& picture = PointerPicture::image(c.kind);
        EXPECT_EQ(picture.size(), c.size);
        EXPECT_EQ(PointerPicture::hotSpot(c.kind), c.hotSpot);
        EXPECT_TRUE(picture.hasAlphaChannel());
        EXPECT_EQ(qAlpha(picture.pixel(picture.width() - 1, 0)), 0) << "transparent background";
    }
    EXPECT_EQ(&PointerPicture::image(7), &PointerPicture::image(POINTER_ARROW));
}

} // namespace

namespace {

// An item that counts the polishes the scene gives it (the visibility change it reports then).
class PolishCountingItem : public QGraphicsRectItem {
public:
    explicit PolishCountingItem(int* polished) : m_polished(polished) {}
    // Only ItemVisibleHasChanged is counted; every change still goes on to the base class.
    QVariant itemChange(GraphicsItemChange change, const QVariant& value) override {
        if (change == ItemVisibleHasChanged) {
            ++*m_polished;
        }
        return QGraphicsRectItem::itemChange(change, value);
    }

private:
    int* m_polished;
};

// Makes placeItem and deleteItem callable from the test.
class PlacingCanvas : public ContentCanvas {
public:
    using ContentCanvas::deleteItem;
    using ContentCanvas::placeItem;
};

} // namespace

// A replay adds items without a turn of the event loop; the scene still polishes them in
// batches, so that the list it searches on every deletion stays short.
TEST(ContentCanvas, ItemsPlacedWithoutTheEventLoopAreStillPolishedInBatches) {
    // Places 2000 items, the second argument cycling from 0 to 599, without running the event
    // loop. At least 2000 - 256 = 1744 must already report their visibility change, so at most 256
    // wait unpolished. Every item is then removed through deleteItem.
    PlacingCanvas canvas;
    int polished = 0;
    std::vector<QGraphicsItem*> items;
    for (int i = 0; i < 2000; ++i) {
        items.push_back(new PolishCountingItem(&polished));
        canvas.placeItem(items.back(), i % 600);
    }
    EXPECT_GE(polished, 2000 - 256);
    for (QGraphicsItem* item : items) {
        canvas.deleteItem(item);
    }
}
