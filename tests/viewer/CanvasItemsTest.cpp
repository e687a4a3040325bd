#include "viewer/CanvasEllipseItem.h"
#include "viewer/CanvasImageItem.h"
#include "viewer/CanvasPolylineItem.h"
#include "viewer/CanvasRectangleItem.h"

#include "CanvasTestUtil.h"

#include <QGraphicsScene>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace CanvasTestUtil;

namespace {

constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kRed = 0xFFFF0000u;

// The item alone on a white scene of `size`, as pixels.
QImage renderItem(QGraphicsItem* item, QSize size = QSize(200, 100)) {
    QGraphicsScene scene(QRectF(QPointF(0, 0), QSizeF(size)));
    scene.addItem(item);
    QImage image(size, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    scene.render(&painter, QRectF(image.rect()), scene.sceneRect());
    painter.end();
    scene.removeItem(item);
    return image;
}

// The rectangle of the item's bounding rect in whole scene pixels.
QRect boundsOf(const QGraphicsItem& item) {
    return item.sceneBoundingRect().toAlignedRect();
}

// A line from the top-left to the bottom-right corner of a 10 by 5 box: its ends show which way
// it is drawn.
std::unique_ptr<CanvasPolylineItem> diagonal(int x, int y) {
    QPolygon points;
    points << QPoint(0, 0) << QPoint(9, 4);
    auto item = std::make_unique<CanvasPolylineItem>(points, false);
    item->setPen(QPen(Qt::black, 0));
    item->setPos(x, y);
    return item;
}

TEST(CanvasPolylineItem, LiesAtItsPointsBoundingBox) {
    QPolygon points;
    points << QPoint(30, 12) << QPoint(21, 16) << QPoint(25, 8);
    CanvasPolylineItem item(points, true);
    EXPECT_EQ(item.pos(), QPointF(21, 8));
    EXPECT_EQ(item.points().boundingRect(), QRect(0, 0, 10, 9));
    EXPECT_EQ(item.width(), 10);
    EXPECT_EQ(item.height(), 9);
    EXPECT_EQ(item.originalWidth(), 10);
    EXPECT_TRUE(item.isClosed());
    EXPECT_FALSE(item.isWinding());
    EXPECT_EQ(item.type(), QGraphicsItem::UserType + 1003);

    QPolygon vertical;
    vertical << QPoint(3, 0) << QPoint(3, 7);
    CanvasPolylineItem upright(vertical, false);
    EXPECT_EQ(upright.width(), 1);
    EXPECT_EQ(upright.height(), 8);
    upright.setPen(QPen(Qt::black, 0));
    EXPECT_EQ(paintedArea(renderItem(&upright)), QRect(3, 0, 1, 8));
}

// Stretched and mirrored sizes of the diagonal placed at (100, 20): where the item then lies,
// where its ends are drawn, and that it is drawn inside its own rectangle.
TEST(CanvasPolylineItem, StretchesAndMirrorsInsideItsRectangle) {
    const struct {
        int width;
        int height;
        QPointF pos;
        QPoint from; // where the first point (0, 0) is drawn
        QPoint to;   // where the last point (9, 4) is drawn
    } cases[] = {
        {10, 5, {100, 20}, {100, 20}, {109, 24}},  {20, 5, {100, 20}, {100, 20}, {118, 24}},
        {-10, 5, {90, 20}, {100, 20}, {91, 24}},   {-20, 5, {80, 20}, {100, 20}, {82, 24}},
        {10, -5, {100, 15}, {100, 20}, {109, 16}}, {-10, -5, {90, 15}, {100, 20}, {91, 16}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        auto item = diagonal(100, 20);
        item->setSize(c.width, c.height);
        EXPECT_EQ(item->pos(), c.pos);
        EXPECT_EQ(item->width(), c.width);
        const QImage shown = renderItem(item.get());
        EXPECT_EQ(shown.pixel(c.from), kBlack);
        EXPECT_EQ(shown.pixel(c.to), kBlack);
        const QRect painted = paintedArea(shown);
        EXPECT_EQ(painted,
                  QRect(QPoint(std::min(c.from.x(), c.to.x()), std::min(c.from.y(), c.to.y())),
                        QPoint(std::max(c.from.x(), c.to.x()), std::max(c.from.y(), c.to.y()))));
        const QRect own(c.pos.toPoint(), QSize(std::abs(c.width) + 1, std::abs(c.height) + 1));
        EXPECT_TRUE(own.contains(painted)) << "drawn inside its own rectangle";
        EXPECT_TRUE(boundsOf(*item).contains(painted)) << "its bounding rect covers the drawing";
    }
}

TEST(CanvasPolylineItem, ZeroSizeDrawsNothing) {
    for (const QSize size : {QSize(0, 5), QSize(10, 0)}) {
        auto item = diagonal(10, 10);
        item->setSize(size.width(), size.height());
        EXPECT_EQ(paintedArea(renderItem(item.get())), QRect());
    }
}

// A bow tie: its middle is filled by the winding rule only where the two loops overlap with the
// same direction; a square drawn twice the same way is filled by winding and left empty by
// odd-even.
TEST(CanvasPolylineItem, FillRuleFollowsTheWindingFlag) {
    QPolygon twice;
    twice << QPoint(0, 0) << QPoint(20, 0) << QPoint(20, 20) << QPoint(0, 20) << QPoint(0, 0)
          << QPoint(20, 0) << QPoint(20, 20) << QPoint(0, 20);
    for (bool winding : {false, true}) {
        CanvasPolylineItem item(twice, true);
        item.setPen(QPen(Qt::black, 0));
        item.setBrush(QBrush(Qt::red));
        item.setWinding(winding);
        const QImage shown = renderItem(&item);
        EXPECT_EQ(shown.pixel(10, 10), winding ? kRed : kWhite) << winding;
    }
}

QImage quadrants() {
    QImage image(4, 2, QImage::Format_RGB32);
    image.fill(kRed);
    image.setPixel(0, 0, 0xFF00FF00u);
    image.setPixel(3, 1, 0xFF0000FFu);
    return image;
}

TEST(CanvasImageItem, KeepsAtMostOneScaledCopy) {
    QImage picture = quadrants();
    CanvasImageItem item(picture);
    picture.fill(kBlack);
    EXPECT_EQ(item.type(), QGraphicsItem::UserType + 1001);
    EXPECT_EQ(item.width(), 4);
    EXPECT_FALSE(item.hasScaledCopy());
    item.setPos(10, 20);
    EXPECT_EQ(renderItem(&item).copy(10, 20, 4, 2), quadrants()) << "a copy of the picture";

    item.setSize(8, 6);
    EXPECT_TRUE(item.hasScaledCopy());
    EXPECT_EQ(renderItem(&item).copy(10, 20, 8, 6),
              quadrants().scaled(8, 6, Qt::IgnoreAspectRatio, Qt::FastTransformation));
    item.setSize(4, 2);
    EXPECT_FALSE(item.hasScaledCopy());
}

// A negative size scales to the absolute size and draws from the position, not mirrored.
TEST(CanvasImageItem, NegativeSizeDrawsUnmirrored) {
    CanvasImageItem item(quadrants());
    item.setPos(10, 20);
    item.setSize(-8, -4);
    EXPECT_EQ(item.width(), -8);
    EXPECT_EQ(item.height(), -4);
    EXPECT_EQ(item.pos(), QPointF(10, 20));
    const QImage shown = renderItem(&item);
    EXPECT_EQ(paintedArea(shown), QRect(10, 20, 8, 4));
    EXPECT_EQ(shown.copy(10, 20, 8, 4),
              quadrants().scaled(8, 4, Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// Sizes from a record reach 32768 by 32767 pixels: past the budget the picture is scaled while
// drawing, with the same pixels, instead of copied.
TEST(CanvasImageItem, SizesPastTheBudgetAreNotCopied) {
    const struct {
        int width;
        int height;
        bool copied;
    } cases[] = {
        {-32768, 32767, false}, {5000, 5000, false}, {-32768, -32768, false}, {400, 300, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        CanvasImageItem item(quadrants());
        item.setSize(c.width, c.height);
        EXPECT_EQ(item.hasScaledCopy(), c.copied);
        EXPECT_EQ(item.width(), c.width);
        const QImage shown = renderItem(&item, QSize(200, 200));
        const int absWidth = std::abs(c.width);
        const int absHeight = std::abs(c.height);
        for (const QPoint at : {QPoint(0, 0), QPoint(99, 149), QPoint(100, 0), QPoint(150, 199)}) {
            const QRgb source = quadrants().pixel(int(qint64(at.x()) * 4 / absWidth),
                                                  int(qint64(at.y()) * 2 / absHeight));
            EXPECT_EQ(shown.pixel(at), source) << at.x() << "," << at.y();
        }
    }
    CanvasImageItem empty(quadrants());
    empty.setSize(0, 5);
    EXPECT_EQ(paintedArea(renderItem(&empty)), QRect());
}

// Rectangles and ellipses cover exactly their size in pixels with a one-pixel pen, and stay
// inside their bounding rect with wider pens.
TEST(CanvasShapeItems, CoverTheirSizeInPixels) {
    using Make = std::function<QAbstractGraphicsShapeItem*(int, int)>;
    const Make rectangle = [](int w, int h) { return new CanvasRectangleItem(w, h); };
    const Make ellipse = [](int w, int h) { return new CanvasEllipseItem(w, h); };
    const struct {
        const char* name;
        Make make;
        int pen;
        bool filled;
    } cases[] = {
        {"rect pen 0", rectangle, 0, false},  {"rect pen 1", rectangle, 1, false},
        {"filled rect", rectangle, 0, true},  {"ellipse pen 0", ellipse, 0, false},
        {"filled ellipse", ellipse, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<QAbstractGraphicsShapeItem> item(c.make(6, 13));
        item->setPos(5, 8);
        item->setPen(QPen(Qt::black, c.pen));
        if (c.filled) {
            item->setBrush(QBrush(Qt::red));
        }
        const QImage shown = renderItem(item.get());
        EXPECT_EQ(paintedArea(shown), QRect(5, 8, 6, 13));
        EXPECT_EQ(shown.pixel(8, 14), c.filled ? kRed : kWhite);

        item->setPen(QPen(Qt::black, 5));
        EXPECT_TRUE(boundsOf(*item).contains(paintedArea(renderItem(item.get()))));
    }
    CanvasRectangleItem resized(6, 13);
    resized.setPen(QPen(Qt::black, 0));
    resized.setSize(20, 4);
    EXPECT_EQ(paintedArea(renderItem(&resized)), QRect(0, 0, 20, 4));
    resized.setSize(0, 4);
    EXPECT_EQ(paintedArea(renderItem(&resized)), QRect());
}

} // namespace
