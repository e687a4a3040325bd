/*
 * Tests how ContentWhiteboard adds, moves, deletes and clears annotations. Each annotation is
 * added under a ushort id with a shape, picture or text, and a zFlag places it at the bottom or
 * top of a doubly linked z list. The helper bottomToTop walks that list from bottomItem through
 * each record's above link and checks it against lookups by id, so most tests compare its result
 * with the order they expect. restacked models how each zFlag reorders the list for the sweep over
 * every shape and flag. Drawing is checked through CanvasTestUtil's render and paintedArea. Log
 * lines are checked through a MessageLog, which holds only lines written after it is constructed,
 * so tests create it just before the calls they check.
 */
#include "viewer/ContentWhiteboard.h"

#include "CanvasTestUtil.h"
#include "MessageLog.h"
#include "TestPictures.h"
#include "viewer/CanvasEllipseItem.h"
#include "viewer/CanvasImageItem.h"
#include "viewer/CanvasPolylineItem.h"
#include "viewer/CanvasRectangleItem.h"

#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QPen>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace CanvasTestUtil;
using TestPictures::filled;

namespace {

// Opaque ARGB colours, compared with pixels of rendered images.
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kBlue = 0xFF0000FFu;

// A red filled 5 by 5 pixel square, because both corners are drawn:
// RectanglesAndEllipsesAreNormalised paints 6 by 13 pixels for corners 5 and 10, 8 and 20.
void addRect(ContentWhiteboard& board, ushort id, unsigned char zFlag, short x = 0, short y = 0) {
    board.addShape(id, zFlag, SHAPE_FILLED_RECT, x, y, static_cast<short>(x + 4),
                   static_cast<short>(y + 4), 0, Qt::red, Qt::red, nullptr, 0);
}

// The annotation ids from the bottom of the z list to its top, after checking that the list
// reads the same both ways, that its z values rise, and that it holds exactly the map's records.
std::vector<ushort> bottomToTop(const ContentWhiteboard& board, ushort maxId = 64) {
    // Keyed by record pointer, so each record met in the list can be named by its id. The counter
    // is unsigned so that maxId 65535 cannot wrap it into an endless loop.
    std::map<const AnnotationItem*, ushort> ids;
    for (unsigned id = 0; id <= maxId; ++id) {
        if (const AnnotationItem* record = board.annotation(static_cast<ushort>(id))) {
            ids[record] = static_cast<ushort>(id);
        }
    }
    std::vector<ushort> upward;
    const AnnotationItem* below = nullptr;
    for (const AnnotationItem* record = board.bottomItem(); record != nullptr;
         record = record->above) {
        // Each record's below link must name the record visited just before it, and nullptr for
        // the bottom one.
        EXPECT_EQ(record->below, below);
        if (below != nullptr) {
            EXPECT_LT(below->item->zValue(), record->item->zValue());
        }
        // A record reachable in the list but not found under any id up to maxId fails here.
        EXPECT_EQ(ids.count(record), 1u) << "a linked record is in the map";
        upward.push_back(ids[record]);
        below = record;
    }
    // The walk must end at topItem, and the list must hold as many records as the board counts, so
    // no annotation is missing from it.
    EXPECT_EQ(below, board.topItem());
    EXPECT_EQ(upward.size(), board.annotationCount());
    return upward;
}

// The items on the canvas that draw something.
int drawnItems(const ContentWhiteboard& board) {
    int count = 0;
    for (const QGraphicsItem* item : board.canvas()->items()) {
        // Items flagged ItemHasNoContents are skipped; after clearAll, a board without a
        // background counts 0.
        count += (item->flags() & QGraphicsItem::ItemHasNoContents) ? 0 : 1;
    }
    return count;
}

qreal zOf(const ContentWhiteboard& board, ushort id) {
    // The id must be in use, because a missing annotation gives nullptr, which is dereferenced
    // here.
    return board.annotation(id)->item->zValue();
}

// The first annotation gets z 0, a top add gets the top's z plus 1, and a bottom add gets the
// bottom's z minus 1. Flags 3 and 1 act as top and bottom. Trace: 1 gets 0, 2 gets 1, 3 gets -1
// and 4 gets -2.
TEST(ContentWhiteboard, AddsNumberZFromTheEnds) {
    ContentWhiteboard board;
    addRect(board, 1, ZFLAG_TOP);
    addRect(board, 2, 3);
    addRect(board, 3, ZFLAG_BOTTOM);
    EXPECT_EQ(zOf(board, 1), 0);
    EXPECT_EQ(zOf(board, 2), 1);
    EXPECT_EQ(zOf(board, 3), -1);
    EXPECT_EQ(bottomToTop(board), (std::vector<ushort>{3, 1, 2}));
    addRect(board, 4, 1);
    EXPECT_EQ(zOf(board, 4), -2);
}

// On add, flags 4, 7, 9 and 255 each put the annotation on top and log one warning showing the
// flag in hex. Each id equals its flag, so every add makes a new annotation.
TEST(ContentWhiteboard, IllegalAddFlagsGoOnTopWithAWarning) {
    ContentWhiteboard board;
    MessageLog log;
    addRect(board, 1, ZFLAG_TOP);
    for (unsigned char zFlag : {4, 7, 9, 255}) {
        addRect(board, zFlag, zFlag);
        EXPECT_EQ(board.topItem(), board.annotation(zFlag));
        EXPECT_TRUE(log.contains(QString::asprintf(
            "WARNING: attempted to add item %u with illegal zFlag 0x%x", zFlag, zFlag)));
    }
    // Exactly four warnings, because the first add with ZFLAG_TOP writes none.
    EXPECT_EQ(log.linesStartingWith("WARNING").size(), 4);
}

// Three annotations 1, 2, 3 from the bottom (z 0, 1, 2), one of them moved with a zFlag.
TEST(ContentWhiteboard, MovesRestackByZFlag) {
    // order lists ids bottom to top after the move. Flags 1, 5 and 7 act as bottom, up and down.
    // Up and down swap z with the neighbour and do nothing at the end of the list; 8 and 255
    // change only the geometry. A raise gives the highest other z plus 1, so 3 keeps z 2 and 1
    // goes to 3.
    const struct {
        ushort id;
        unsigned char zFlag;
        std::vector<ushort> order;
        std::vector<qreal> z; // of 1, 2, 3 after the move
    } cases[] = {
        {1, ZFLAG_TOP, {2, 3, 1}, {3, 1, 2}},
        {3, ZFLAG_TOP, {1, 2, 3}, {0, 1, 2}},
        {3, ZFLAG_BOTTOM, {3, 1, 2}, {0, 1, -1}},
        {2, 1, {2, 1, 3}, {0, -1, 2}},
        {1, ZFLAG_UP, {2, 1, 3}, {1, 0, 2}},
        {2, 5, {1, 3, 2}, {0, 2, 1}},
        {3, ZFLAG_UP, {1, 2, 3}, {0, 1, 2}},
        {3, ZFLAG_DOWN, {1, 3, 2}, {0, 2, 1}},
        {2, 7, {2, 1, 3}, {1, 0, 2}},
        {1, ZFLAG_DOWN, {1, 2, 3}, {0, 1, 2}},
        {2, 8, {1, 2, 3}, {0, 1, 2}},
        {2, 255, {1, 2, 3}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "move " << c.id << " with " << int(c.zFlag));
        ContentWhiteboard board;
        for (ushort id : {1, 2, 3}) {
            addRect(board, id, ZFLAG_TOP);
        }
        // Made after the adds, so it must stay empty: a move writes nothing, even with flag 8 or
        // 255.
        MessageLog log;
        board.moveObject(c.id, c.zFlag, 7, 9, 3, 2);
        // Every case moves the item, whether or not the list changes.
        EXPECT_EQ(board.annotation(c.id)->item->pos(), QPointF(7, 9)) << "the geometry changes";
        EXPECT_EQ(bottomToTop(board), c.order);
        EXPECT_EQ((std::vector<qreal>{zOf(board, 1), zOf(board, 2), zOf(board, 3)}), c.z);
        EXPECT_TRUE(log.lines().isEmpty());
    }
}

// Trace: 1, 2 and 3 start at z 0, 1 and 2. Raising 1 gives it 3, then raising 2 gives it 4, the
// highest other z plus 1. Raising 2 again finds 3 as the highest other z, so 2 stays at 4.
TEST(ContentWhiteboard, RaisingToTheTopTakesTheHighestOtherZPlusOne) {
    ContentWhiteboard board;
    for (ushort id : {1, 2, 3}) {
        addRect(board, id, ZFLAG_TOP);
    }
    board.moveObject(1, ZFLAG_TOP, 0, 0, 5, 5);
    board.moveObject(2, ZFLAG_TOP, 0, 0, 5, 5);
    EXPECT_EQ(zOf(board, 2), 4);
    board.moveObject(2, ZFLAG_TOP, 0, 0, 5, 5);
    EXPECT_EQ(zOf(board, 2), 4) << "the top one raised stays where it is";

    ContentWhiteboard gap;
    for (ushort id : {1, 2, 3}) {
        addRect(gap, id, ZFLAG_TOP);
    }
    // Once 2 is deleted, top annotation 3 at z 2 is raised again. The only other is 1 at z 0, so 3
    // drops to z 1.
    gap.deleteObject(2, true);
    gap.moveObject(3, ZFLAG_TOP, 0, 0, 5, 5);
    EXPECT_EQ(zOf(gap, 3), 1);
    EXPECT_EQ(bottomToTop(gap), (std::vector<ushort>{1, 3}));

    ContentWhiteboard single;
    addRect(single, 1, ZFLAG_BOTTOM);
    addRect(single, 2, ZFLAG_BOTTOM);
    // 2 is left alone at z -1; with no other annotation, a raise gives z 0.
    single.deleteObject(1, true);
    single.moveObject(2, ZFLAG_TOP, 0, 0, 5, 5);
    EXPECT_EQ(zOf(single, 2), 0);
}

// The 10001st annotation reaches the pointer's z on top and the background's at the bottom.
TEST(ContentWhiteboard, TenThousandAndFirstAnnotationReachesTheSpritesZ) {
    // Each of the 10001 adds moves one step from z 0, so the last one lands at plus or minus
    // 10000.
    for (unsigned char zFlag : {ZFLAG_TOP, ZFLAG_BOTTOM}) {
        ContentWhiteboard board;
        for (ushort id = 0; id <= 10000; ++id) {
            addRect(board, id, zFlag);
        }
        EXPECT_EQ(zOf(board, 10000), zFlag == ZFLAG_TOP ? 10000 : -10000);
        EXPECT_EQ(board.annotationCount(), 10001u);
    }
}

TEST(ContentWhiteboard, ShapesGetTheirItemPenAndBrush) {
    // The pen takes the first colour and the pen width for every shape; the brush takes the second
    // colour only for filled shapes. Shape values 9 and 200, beyond the named shapes, still get an
    // unfilled rectangle item.
    const struct {
        unsigned char shape;
        int type;
        bool filled;
    } cases[] = {
        {SHAPE_POLYLINE, CanvasPolylineItem::Type, false},
        {SHAPE_RECT, CanvasRectangleItem::Type, false},
        {SHAPE_FILLED_RECT, CanvasRectangleItem::Type, true},
        {SHAPE_ELLIPSE, CanvasEllipseItem::Type, false},
        {SHAPE_FILLED_ELLIPSE, CanvasEllipseItem::Type, true},
        {SHAPE_POLYGON, CanvasPolylineItem::Type, false},
        {SHAPE_FILLED_POLYGON_WINDING, CanvasPolylineItem::Type, true},
        {SHAPE_FILLED_POLYGON, CanvasPolylineItem::Type, true},
        {SHAPE_LINE, QGraphicsLineItem::Type, false},
        {9, CanvasRectangleItem::Type, false},
        {200, CanvasRectangleItem::Type, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.shape));
        ContentWhiteboard board;
        board.addShape(1, ZFLAG_TOP, c.shape, 2, 3, 12, 8, 3, QColor(1, 2, 3), QColor(4, 5, 6),
                       nullptr, 0);
        const AnnotationItem* record = board.annotation(1);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->type, c.shape);
        EXPECT_EQ(record->item->type(), c.type);
        // Annotation items hang under a parent item that is in the canvas scene, rather than
        // sitting in the scene directly.
        EXPECT_EQ(record->item->parentItem()->scene(), board.canvas());
        QPen pen;
        QBrush brush;
        // A line item has no brush, so brush keeps its default-constructed NoBrush style, which
        // the unfilled expectation relies on.
        if (auto* line = dynamic_cast<QGraphicsLineItem*>(record->item)) {
            pen = line->pen();
        } else {
            auto* shape = dynamic_cast<QAbstractGraphicsShapeItem*>(record->item);
            pen = shape->pen();
            brush = shape->brush();
        }
        EXPECT_EQ(pen.color(), QColor(1, 2, 3));
        EXPECT_EQ(pen.width(), 3);
        EXPECT_EQ(pen.style(), Qt::SolidLine);
        EXPECT_EQ(brush.style(), c.filled ? Qt::SolidPattern : Qt::NoBrush);
        if (c.filled) {
            EXPECT_EQ(brush.color(), QColor(4, 5, 6));
        }
        if (auto* polyline = dynamic_cast<CanvasPolylineItem*>(record->item)) {
            // Every shape drawn by a polyline item except SHAPE_POLYLINE is closed, and only the
            // winding polygon uses the winding fill.
            EXPECT_EQ(polyline->isClosed(), c.shape != SHAPE_POLYLINE);
            EXPECT_EQ(polyline->isWinding(), c.shape == SHAPE_FILLED_POLYGON_WINDING);
        }
    }
}

TEST(ContentWhiteboard, RectanglesAndEllipsesAreNormalised) {
    // The corners are given in reverse order. The item still sits at the smaller corner (5, 8) and
    // paints 10 - 5 + 1 by 20 - 8 + 1 pixels. Shape 12 takes the rectangle path too.
    for (int shape : {int(SHAPE_RECT), int(SHAPE_FILLED_ELLIPSE), 12}) {
        SCOPED_TRACE(int(shape));
        ContentWhiteboard board;
        board.resizeCanvas(40, 40);
        board.addShape(1, ZFLAG_TOP, static_cast<unsigned char>(shape), 10, 20, 5, 8, 0, Qt::red,
                       Qt::red, nullptr, 0);
        const QGraphicsItem* item = board.annotation(1)->item;
        EXPECT_EQ(item->pos(), QPointF(5, 8));
        EXPECT_EQ(paintedArea(render(board)), QRect(5, 8, 6, 13));
    }
    ContentWhiteboard board;
    // Unlike rectangles, a line is not normalised.
    board.addShape(1, ZFLAG_TOP, SHAPE_LINE, 10, 20, 5, 8, 0, Qt::red, Qt::red, nullptr, 0);
    EXPECT_EQ(static_cast<QGraphicsLineItem*>(board.annotation(1)->item)->line(),
              QLineF(10, 20, 5, 8))
        << "a line keeps its ends in their order";
}

// Extra points follow 2 bytes that are not read, 4 bytes each; a size that is not 2 more than a
// multiple of 4 gives only the points that lie wholly inside it.
TEST(ContentWhiteboard, PolylinePointsComeFromTheExtraBytes) {
    // As the expected polygon below lists, bytes 2 to 5 give the point (5, -2) and bytes 6 to 9
    // give (256, 7). Bytes 0 and 1 are never read.
    const unsigned char bytes[] = {0xAA, 0xBB, 0x00, 0x05, 0xFF, 0xFE, 0x01, 0x00, 0x00, 0x07};
    const struct {
        unsigned size;
        int points;
    } cases[] = {{0, 2}, {1, 2}, {2, 2}, {4, 2}, {5, 2}, {6, 3}, {9, 3}, {10, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // Exactly as many bytes as the size says, on the heap, so that a read past them is seen.
        const auto extra = std::make_unique<unsigned char[]>(c.size);
        std::copy(bytes, bytes + c.size, extra.get());
        ContentWhiteboard board;
        board.addShape(1, ZFLAG_TOP, SHAPE_POLYLINE, -20, -20, 0, 0, 0, Qt::red, Qt::red,
                       extra.get(), c.size);
        auto* item = static_cast<CanvasPolylineItem*>(board.annotation(1)->item);
        QPolygon expected;
        expected << QPoint(-20, -20) << QPoint(0, 0) << QPoint(5, -2) << QPoint(256, 7);
        // Truncating the full list leaves the points each size should yield.
        expected.resize(c.points);
        // Points are kept relative to the item's position, so translating by it gives canvas
        // coordinates.
        EXPECT_EQ(item->points().translated(item->pos().toPoint()), expected);
    }
}

// moveObject takes the id, the zFlag, x, y, width and height; flag 8 moves without restacking.
TEST(ContentWhiteboard, MovesChangeGeometryByKind) {
    ContentWhiteboard board;
    board.addShape(1, ZFLAG_TOP, SHAPE_RECT, 0, 0, 9, 9, 0, Qt::red, Qt::red, nullptr, 0);
    board.addShape(2, ZFLAG_TOP, SHAPE_ELLIPSE, 0, 0, 9, 9, 0, Qt::red, Qt::red, nullptr, 0);
    board.addShape(3, ZFLAG_TOP, SHAPE_POLYGON, 0, 0, 9, 4, 0, Qt::red, Qt::red, nullptr, 0);
    board.addShape(4, ZFLAG_TOP, SHAPE_LINE, 0, 0, 9, 9, 0, Qt::red, Qt::red, nullptr, 0);
    board.addShape(5, ZFLAG_TOP, 9, 0, 0, 9, 9, 0, Qt::red, Qt::red, nullptr, 0);
    const QImage picture = filled(4, 4, kRed);
    board.addImage(6, ZFLAG_TOP, &picture, 1, 1);
    board.addText(7, ZFLAG_TOP, 1, 1, Qt::red, QFont(), "text");

    // A rectangle with negative size is normalised: 100 - 10 and 50 - 6 give (90, 44), with size
    // 10 by 6.
    board.moveObject(1, ZFLAG_UP, 100, 50, -10, -6);
    auto* rect = static_cast<CanvasRectangleItem*>(board.annotation(1)->item);
    EXPECT_EQ(rect->pos(), QPointF(90, 44));
    EXPECT_EQ(QSize(rect->width(), rect->height()), QSize(10, 6));

    // The width becomes 32768, the magnitude of -32768, which no short can hold.
    board.moveObject(2, 8, -32768, 0, -32768, 20);
    auto* ellipse = static_cast<CanvasEllipseItem*>(board.annotation(2)->item);
    EXPECT_EQ(ellipse->pos(), QPointF(0, 0)) << "the 16-bit sum wraps";
    EXPECT_EQ(QSize(ellipse->width(), ellipse->height()), QSize(32768, 20));

    // The position takes x plus width because the width is negative, giving 90, and keeps y
    // because the height is positive. The width itself stays -10.
    board.moveObject(3, 8, 100, 50, -10, 5);
    auto* polygon = static_cast<CanvasPolylineItem*>(board.annotation(3)->item);
    EXPECT_EQ(polygon->pos(), QPointF(90, 50));
    EXPECT_EQ(polygon->width(), -10);

    // A line runs from (x, y) to (x + width, y + height), here (3, 4) to (1, 14).
    board.moveObject(4, 8, 3, 4, -2, 10);
    EXPECT_EQ(static_cast<QGraphicsLineItem*>(board.annotation(4)->item)->line(),
              QLineF(3, 4, 1, 14));

    // Shape 9 keeps the rectangle it was added with, 10 wide from corners 0 and 9.
    board.moveObject(5, ZFLAG_BOTTOM, 30, 30, 2, 2);
    auto* other = static_cast<CanvasRectangleItem*>(board.annotation(5)->item);
    EXPECT_EQ(other->pos(), QPointF(0, 0)) << "shapes from 9 up are never moved";
    EXPECT_EQ(other->width(), 10);
    EXPECT_EQ(board.bottomItem(), board.annotation(5)) << "only restacked";

    // An image takes the position and size as given, negative height included.
    board.moveObject(6, 8, 20, 30, 8, -2);
    auto* image = static_cast<CanvasImageItem*>(board.annotation(6)->item);
    EXPECT_EQ(image->pos(), QPointF(20, 30));
    EXPECT_EQ(QSize(image->width(), image->height()), QSize(8, -2));

    // Text takes only the new position.
    board.moveObject(7, 8, 20, 30, 8, 2);
    EXPECT_EQ(board.annotation(7)->item->pos(), QPointF(20, 30));
}

// The z list after moving `id` with `zFlag`, as the stacking rules have it.
std::vector<ushort> restacked(std::vector<ushort> order, ushort id, unsigned char zFlag) {
    const auto at = std::find(order.begin(), order.end(), id);
    switch (zFlag & ~1) {
    case ZFLAG_BOTTOM:
        order.erase(at);
        order.insert(order.begin(), id);
        break;
    case ZFLAG_TOP:
        order.erase(at);
        order.push_back(id);
        break;
    case ZFLAG_UP:
        // Up at the top and down at the bottom change nothing.
        if (at + 1 != order.end()) {
            std::iter_swap(at, at + 1);
        }
        break;
    case ZFLAG_DOWN:
        if (at != order.begin()) {
            std::iter_swap(at, at - 1);
        }
        break;
    default:
        break;
    }
    return order;
}

// Where a move to (100, 50) with size (-10, -6) leaves an annotation of each shape: polylines,
// rectangles and ellipses at (90, 44), a line from (100, 50) to (90, 44); shapes from 9 up, the
// picture and text codes among them, stay as they were added.
void expectMovedGeometry(const QGraphicsItem& item, unsigned shape, const QRectF& added) {
    if (shape == SHAPE_LINE) {
        EXPECT_EQ(static_cast<const QGraphicsLineItem&>(item).line(), QLineF(100, 50, 90, 44));
    } else if (shape < SHAPE_LINE) {
        EXPECT_EQ(item.pos(), QPointF(90, 44));
    } else {
        // Compared in canvas coordinates with the rectangle taken before any move.
        EXPECT_EQ(item.sceneBoundingRect(), added) << "shapes from 9 up are never moved";
    }
}

// Every shape value, added between two annotations, moved with every zFlag, drawn, deleted, added
// again and cleared: each shape keeps its item and the geometry of its kind, the z list stays
// whole, and nothing reads or writes beyond an item (the sanitizer builds run this too).
TEST(ContentWhiteboard, EveryShapeValueIsAddedMovedDeletedAndCleared) {
    // Two unread bytes and one 4-byte point, so each shape drawn by a polyline item gets a third
    // point.
    const QByteArray extraPoint = QByteArray::fromHex("0000"
                                                      "0020"
                                                      "0030");
    const auto* extra = reinterpret_cast<const unsigned char*>(extraPoint.constData());
    for (unsigned shape = 0; shape <= 255; ++shape) {
        SCOPED_TRACE(testing::Message() << "shape " << shape);
        ContentWhiteboard board;
        board.resizeCanvas(128, 64);
        // Drawn items before any annotation, so the check after clearAll can require exactly
        // these.
        const int bare = drawnItems(board);
        // Annotations 1 and 3 give 2 a neighbour on each side for up and down moves.
        addRect(board, 1, ZFLAG_TOP);
        board.addShape(2, ZFLAG_TOP, static_cast<unsigned char>(shape), 10, 20, 40, 30, 2, Qt::red,
                       Qt::blue, extra, static_cast<unsigned>(extraPoint.size()));
        addRect(board, 3, ZFLAG_TOP);
        const QGraphicsItem* item = board.annotation(2)->item;
        const int itemType = item->type();
        // Taken before any move, for the shapes that never move.
        const QRectF added = item->sceneBoundingRect();
        std::vector<ushort> order{1, 2, 3};
        // Stops at the first failure so one broken shape does not report all 256 flags. The model
        // order is updated in step with each call.
        for (unsigned zFlag = 0; zFlag <= 255 && !HasFailure(); ++zFlag) {
            SCOPED_TRACE(testing::Message() << "zFlag " << zFlag);
            board.moveObject(2, static_cast<unsigned char>(zFlag), 100, 50, -10, -6);
            order = restacked(order, 2, static_cast<unsigned char>(zFlag));
            // A move keeps the same item and record type, even for shape values with no named
            // kind.
            ASSERT_EQ(board.annotation(2)->item, item);
            EXPECT_EQ(item->type(), itemType);
            EXPECT_EQ(board.annotation(2)->type, shape);
            expectMovedGeometry(*item, shape, added);
            EXPECT_EQ(bottomToTop(board), order);
        }
        // Paints every item after the moves, so sanitizer builds exercise each item's painting.
        EXPECT_FALSE(render(board).isNull());
        board.deleteObject(2, true);
        EXPECT_EQ(board.annotation(2), nullptr);
        EXPECT_EQ(bottomToTop(board), (std::vector<ushort>{1, 3}));
        // The freed id is added again at the bottom and must be linked below 1.
        board.addShape(2, ZFLAG_BOTTOM, static_cast<unsigned char>(shape), 10, 20, 40, 30, 2,
                       Qt::red, Qt::blue, extra, static_cast<unsigned>(extraPoint.size()));
        EXPECT_EQ(bottomToTop(board), (std::vector<ushort>{2, 1, 3}));
        board.clearAll(true);
        EXPECT_EQ(board.annotationCount(), 0u);
        // Nothing of the three annotations stays drawn.
        EXPECT_EQ(drawnItems(board), bare);
        // Ends after the first shape that fails instead of repeating the failures for later
        // values.
        if (HasFailure()) {
            return;
        }
    }
}

TEST(ContentWhiteboard, TextAndImagesAreCopiesPlacedByTheirTopLeftCorner) {
    ContentWhiteboard board;
    board.resizeCanvas(100, 60);
    QImage picture = filled(6, 4, kBlue);
    MessageLog log;
    board.addImage(1, ZFLAG_TOP, &picture, 10, 20);
    // The refill must not show in the render, so the board holds its own copy of the picture.
    picture.fill(kRed);
    QFont font("DejaVu Sans");
    font.setPixelSize(20);
    board.addText(2, ZFLAG_TOP, 40, 10, Qt::red, font, "Hi");
    EXPECT_EQ(board.annotation(1)->type, unsigned(ITEM_IMAGE));
    EXPECT_EQ(board.annotation(2)->type, unsigned(ITEM_TEXT));
    // Only the prefix is compared, because the pointer value printed after 0x varies.
    EXPECT_EQ(log.linesStartingWith("ContentWhiteboard::addImage annotationId=1, pImage=0x").size(),
              1);
    EXPECT_TRUE(log.contains("addText: annotationId=2"));

    const QImage shown = render(board);
    EXPECT_EQ(shown.copy(10, 20, 6, 4), filled(6, 4, kBlue));
    auto* text = static_cast<QGraphicsSimpleTextItem*>(board.annotation(2)->item);
    EXPECT_EQ(text->text(), "Hi");
    EXPECT_EQ(text->font(), font);
    // Cropped from x 30 to leave out the picture at x 10 to 15, then shifted back to canvas
    // coordinates.
    const QRect painted = paintedArea(shown.copy(30, 0, 70, 60)).translated(30, 0);
    // With a 20 pixel font, painting that starts above y 18 shows that (40, 10) is the top of the
    // text, not its baseline.
    EXPECT_TRUE(QRect(40, 10, 60, 30).contains(painted)) << "drawn below and right of (40, 10)";
    EXPECT_LT(painted.top(), 18);
}

TEST(ContentWhiteboard, ClearAllKeepsBackgroundAndPointerAndRestartsNumbering) {
    ContentWhiteboard board;
    const QImage background = filled(30, 30, kBlue);
    board.setImage(&background);
    // This pointer does not show in the 30 by 30 render, so the render after the clear can equal
    // the background.
    board.setPointer(0xFFFF, 0xFFFF, 0);
    for (ushort id : {1, 2, 3}) {
        addRect(board, id, ZFLAG_BOTTOM, 5, 5);
    }
    MessageLog log;
    board.clearAll(true);
    EXPECT_TRUE(log.contains("clearAll"));
    EXPECT_EQ(board.annotationCount(), 0u);
    EXPECT_EQ(board.topItem(), nullptr);
    EXPECT_EQ(board.bottomItem(), nullptr);
    EXPECT_EQ(render(board), background);
    EXPECT_NE(board.imageSprite(), nullptr);
    EXPECT_NE(board.pointerSprite(), nullptr);
    EXPECT_EQ(drawnItems(board), 2) << "the background and the pointer";
    addRect(board, 4, ZFLAG_BOTTOM);
    // The three bottom adds had reached z -2, yet a bottom add after the clear gets z 0.
    EXPECT_EQ(zOf(board, 4), 0);

    ContentWhiteboard empty;
    log.clear();
    empty.clearAll(true);
    // On an empty board, clearAll writes only its own line.
    EXPECT_EQ(log.lines(), QStringList{"clearAll"});
}

// An add under an id in use replaces the earlier annotation: nothing of it stays drawn, linked
// or alive after a clear.
TEST(ContentWhiteboard, AddUnderAnIdInUseReplacesTheEarlierAnnotation) {
    ContentWhiteboard board;
    board.resizeCanvas(40, 40);
    addRect(board, 1, ZFLAG_TOP, 2, 2);
    addRect(board, 2, ZFLAG_TOP, 20, 20);
    // Id 1 is reused at the bottom at (10, 10). The count stays 2, and the old square from (2, 2)
    // to (6, 6) must vanish from the 8 by 8 corner.
    addRect(board, 1, ZFLAG_BOTTOM, 10, 10);
    EXPECT_EQ(board.annotationCount(), 2u);
    EXPECT_EQ(bottomToTop(board), (std::vector<ushort>{1, 2}));
    EXPECT_EQ(paintedArea(render(board).copy(0, 0, 8, 8)), QRect()) << "the first one is gone";
    board.clearAll(true);
    EXPECT_EQ(paintedArea(render(board)), QRect());
    // No background was set, so zero drawn items means the replaced square left nothing on the
    // canvas.
    EXPECT_EQ(drawnItems(board), 0);
}

TEST(ContentWhiteboard, UnknownIdsChangeNothing) {
    ContentWhiteboard board;
    addRect(board, 1, ZFLAG_TOP);
    MessageLog log;
    // A move of an unknown id warns. A delete logs its call line and then an INFO line. Neither
    // call touches annotation 1.
    board.moveObject(7, ZFLAG_TOP, 1, 1, 1, 1);
    board.deleteObject(7, true);
    EXPECT_EQ(log.lines(), (QStringList{"WARNING: moveObject (7) failed, item doesn't exist",
                                        "deleteObject: annotationId=7",
                                        "INFO: deleteObject (7) failed, item doesn't exist"}));
    EXPECT_EQ(board.annotationCount(), 1u);
    EXPECT_EQ(board.annotation(7), nullptr);
    EXPECT_EQ(board.annotationCount(), 1u) << "a lookup adds no entry";

    log.clear();
    board.deleteObject(1, true);
    // A delete that succeeds writes only its call line.
    EXPECT_EQ(log.lines(), QStringList{"deleteObject: annotationId=1"});
    EXPECT_EQ(board.annotationCount(), 0u);
    EXPECT_EQ(board.topItem(), nullptr);
}

TEST(ContentWhiteboard, AddShapeWritesItsLine) {
    ContentWhiteboard board;
    MessageLog log;
    // The type is logged in lowercase hex, the points signed, and fg as decimal red.green.blue. Id
    // 300 does not fit in a byte and is logged in full.
    board.addShape(300, ZFLAG_TOP, 0x1F, -1, 2, 3, -4, 7, QColor(10, 20, 30), Qt::red, nullptr, 0);
    EXPECT_TRUE(log.contains("addShape:id=300, type=0x1f, pt1=(-1,2), pt2=(3,-4), pen=7, "
                             "fg=10.20.30"));
}

// A whiteboard stays 1 by 1 pixels until a background or a canvas size gives it one; nothing
// outside the canvas is drawn.
TEST(ContentWhiteboard, AnnotationsOutsideTheCanvasAreNotDrawn) {
    ContentWhiteboard board;
    addRect(board, 1, ZFLAG_TOP, 5, 5);
    // The 5 by 5 square at (5, 5) lies outside the 1 by 1 canvas, so a 20 by 20 render shows
    // nothing.
    EXPECT_EQ(board.canvasSize(), QSize(1, 1));
    EXPECT_EQ(paintedArea(render(board, QSize(20, 20))), QRect());
    board.resizeCanvas(8, 20);
    // An 8 pixel wide canvas clips the square's columns 5 to 9 to columns 5 to 7.
    EXPECT_EQ(paintedArea(render(board, QSize(20, 20))), QRect(5, 5, 3, 5));
}

} // namespace

namespace {

// Two annotations covering the canvas, raised in turn far past the sprites' z values: what is
// drawn follows z alone, below and above the pointer.
TEST(ContentWhiteboard, DrawingFollowsZAcrossTheWholeRange) {
    ContentWhiteboard board;
    const QImage background = filled(20, 20, 0xFFFFFFFFu);
    board.setImage(&background);
    board.setPointer(5, 5, 0);
    board.addShape(1, ZFLAG_TOP, SHAPE_FILLED_RECT, 0, 0, 19, 19, 0, Qt::red, Qt::red, nullptr, 0);
    board.addShape(2, ZFLAG_TOP, SHAPE_FILLED_RECT, 0, 0, 19, 19, 0, Qt::blue, Qt::blue, nullptr,
                   0);
    // The pointer's pixel with both annotations under it. It must differ from blue for the later
    // blue check to mean that an annotation is above the pointer.
    const QRgb arrowTip = render(board).pixel(5, 5);
    ASSERT_NE(arrowTip, kBlue);
    EXPECT_EQ(render(board).pixel(2, 2), kBlue);

    // Starting at z 0 and 1, each pass raises both by 2, so after 300 passes 2 is at 1 + 2 × 300 =
    // 601.
    for (int n = 0; n < 300; ++n) {
        board.moveObject(1, ZFLAG_TOP, 0, 0, 20, 20);
        board.moveObject(2, ZFLAG_TOP, 0, 0, 20, 20);
    }
    EXPECT_EQ(zOf(board, 2), 601);
    EXPECT_EQ(render(board).pixel(2, 2), kBlue);
    // 1 goes to 602, over blue; moving it down swaps its z with 2, so blue shows again.
    board.moveObject(1, ZFLAG_TOP, 0, 0, 20, 20);
    EXPECT_EQ(render(board).pixel(2, 2), kRed);
    board.moveObject(1, ZFLAG_DOWN, 0, 0, 20, 20);
    EXPECT_EQ(render(board).pixel(2, 2), kBlue);
    EXPECT_EQ(render(board).pixel(5, 5), arrowTip) << "the pointer stays above";

    // Raises both until 2 is past 10000, the z the top test gives the 10001st annotation.
    while (zOf(board, 2) <= 10000) {
        board.moveObject(1, ZFLAG_TOP, 0, 0, 20, 20);
        board.moveObject(2, ZFLAG_TOP, 0, 0, 20, 20);
    }
    EXPECT_EQ(render(board).pixel(5, 5), kBlue) << "above the pointer's z";

    // Sending 1 and then 2 to the bottom leaves 2 lowest, so red from 1 shows on top.
    board.moveObject(1, ZFLAG_BOTTOM, 0, 0, 20, 20);
    board.moveObject(2, ZFLAG_BOTTOM, 0, 0, 20, 20);
    EXPECT_EQ(render(board).pixel(2, 2), kRed);
    // Lowers both below -10000, so the white background draws over them.
    while (std::max(zOf(board, 1), zOf(board, 2)) >= -10000) {
        board.moveObject(1, ZFLAG_BOTTOM, 0, 0, 20, 20);
        board.moveObject(2, ZFLAG_BOTTOM, 0, 0, 20, 20);
    }
    EXPECT_EQ(render(board).pixel(2, 2), 0xFFFFFFFFu) << "below the background's z";
}

} // namespace
