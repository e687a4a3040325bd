/*
 * Builds whiteboard annotations on the canvas and keeps them in z order. Each add turns a record's
 * shape, points, pen and colours into a canvas item. stack then files the item in a table by
 * annotation id and in a doubly linked list from m_bottomItem to m_topItem, placing it one z value
 * beyond the bottom or the top. moveObject resizes an item by the geometry it was added with, then
 * reorders it. deleteObject and clearAll unlink the records and have the canvas destroy their
 * items. The table and the list are changed together through remove and the insert methods.
 */
#include "viewer/ContentWhiteboard.h"

#include "archive/Assert.h"
#include "archive/BigEndian.h"
#include "archive/DiagnosticLog.h"
#include "viewer/CanvasBoxItem.h"
#include "viewer/CanvasEllipseItem.h"
#include "viewer/CanvasImageItem.h"
#include "viewer/CanvasPolylineItem.h"
#include "viewer/CanvasRectangleItem.h"

#include <QBrush>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QPen>
#include <QPolygon>
#include <QtDebug>

#include <cstdlib>
#include <utility>

namespace {

// Extra points start two bytes into the extra data, four bytes each: a big-endian x, then y.
constexpr unsigned kExtraPointsStart = 2;
constexpr unsigned kExtraPointSize = 4;

short readShort(const unsigned char* bytes) {
    // Reads the unsigned 16-bit value as signed, so coordinates may be negative.
    return static_cast<short>(readBigEndianUnsigned(2, bytes, 0));
}

bool isPolyline(unsigned shape) {
    return shape == SHAPE_POLYLINE || shape == SHAPE_POLYGON ||
           shape == SHAPE_FILLED_POLYGON_WINDING || shape == SHAPE_FILLED_POLYGON;
}

bool isEllipse(unsigned shape) {
    return shape == SHAPE_ELLIPSE || shape == SHAPE_FILLED_ELLIPSE;
}

bool isFilled(unsigned shape) {
    return shape == SHAPE_FILLED_RECT || shape == SHAPE_FILLED_ELLIPSE ||
           shape == SHAPE_FILLED_POLYGON_WINDING || shape == SHAPE_FILLED_POLYGON;
}

// Chooses the branch of resize that later applies to the item, by the same shape tests that
// addShape uses.
MoveGeometry geometryOfShape(unsigned shape) {
    if (isPolyline(shape)) {
        return MoveGeometry::Polyline;
    }
    if (shape == SHAPE_RECT || shape == SHAPE_FILLED_RECT || isEllipse(shape)) {
        return MoveGeometry::Box;
    }
    // Any other shape gets no move geometry, so moveObject can only reorder it.
    return shape == SHAPE_LINE ? MoveGeometry::Line : MoveGeometry::None;
}

// pt1, pt2, then the extra points that lie wholly inside the block.
QPolygon polylinePoints(short x1, short y1, short x2, short y2, const unsigned char* extraData,
                        unsigned extraDataSize) {
    // A trailing partial point is dropped: 13 bytes give (13 - 2) / 4 = 2 points, and fewer than 2
    // bytes give none.
    const unsigned extraCount = extraDataSize >= kExtraPointsStart
                                    ? (extraDataSize - kExtraPointsStart) / kExtraPointSize
                                    : 0;
    QPolygon points;
    points.reserve(static_cast<int>(extraCount) + 2);
    points << QPoint(x1, y1) << QPoint(x2, y2);
    for (unsigned n = 0; n < extraCount; ++n) {
        const unsigned char* point = extraData + kExtraPointsStart + n * kExtraPointSize;
        points << QPoint(readShort(point), readShort(point + 2));
    }
    return points;
}

} // namespace

ContentWhiteboard::ContentWhiteboard() = default;

ContentWhiteboard::~ContentWhiteboard() {
    // Clears the annotations while the canvas part of the object still exists, since deleteItem
    // uses its layers.
    clearAll(false);
}

void ContentWhiteboard::addImage(ushort annotationId, unsigned char zFlag, const QImage* image,
                                 short x, short y) {
    qCDebug(lcOmbrevia, "ContentWhiteboard::addImage annotationId=%u, pImage=%p", annotationId,
            static_cast<const void*>(image));
    auto item = std::make_unique<CanvasImageItem>(*image);
    item->setPos(x, y);
    // Images are recorded as ITEM_IMAGE and take new sizes when moved.
    stack(std::move(item), ITEM_IMAGE, MoveGeometry::Image, annotationId, zFlag);
}

void ContentWhiteboard::addShape(ushort annotationId, unsigned char zFlag, unsigned char shape,
                                 short x1, short y1, short x2, short y2, unsigned char penWidth,
                                 const QColor& fg, const QColor& bg, const unsigned char* extraData,
                                 unsigned extraDataSize) {
    qCDebug(lcOmbrevia, "addShape:id=%u, type=0x%x, pt1=(%d,%d), pt2=(%d,%d), pen=%u, fg=%d.%d.%d",
            annotationId, shape, x1, y1, x2, y2, penWidth, fg.red(), fg.green(), fg.blue());
    // The pen width is in whole pixels; a width of 0 gives Qt's cosmetic pen.
    const QPen pen(fg, penWidth, Qt::SolidLine);
    std::unique_ptr<QAbstractGraphicsShapeItem> item;
    if (isPolyline(shape)) {
        auto polyline = std::make_unique<CanvasPolylineItem>(
            polylinePoints(x1, y1, x2, y2, extraData, extraDataSize), shape != SHAPE_POLYLINE);
        polyline->setWinding(shape == SHAPE_FILLED_POLYGON_WINDING);
        item = std::move(polyline);
    } else if (shape == SHAPE_LINE) {
        auto line = std::make_unique<QGraphicsLineItem>(x1, y1, x2, y2);
        line->setPen(pen);
        // A line has no brush to set, so it is stacked here and skips the common pen and brush
        // steps below.
        stack(std::move(line), shape, MoveGeometry::Line, annotationId, zFlag);
        return;
    } else {
        // Rectangles and ellipses take their corners in any order, and after sorting both end
        // pixels are included: corners 10 and 14 give width 5.
        if (x1 > x2) {
            std::swap(x1, x2);
        }
        if (y1 > y2) {
            std::swap(y1, y2);
        }
        const int width = x2 - x1 + 1;
        const int height = y2 - y1 + 1;
        if (isEllipse(shape)) {
            item = std::make_unique<CanvasEllipseItem>(width, height);
        } else {
            item = std::make_unique<CanvasRectangleItem>(width, height);
        }
        item->setPos(x1, y1);
    }
    item->setPen(pen);
    // Only the filled shapes get a brush; the others keep the item's default empty brush.
    if (isFilled(shape)) {
        item->setBrush(QBrush(bg, Qt::SolidPattern));
    }
    stack(std::move(item), shape, geometryOfShape(shape), annotationId, zFlag);
}

void ContentWhiteboard::addText(ushort annotationId, unsigned char zFlag, short x, short y,
                                const QColor& color, const QFont& font, const QString& text) {
    qCDebug(lcOmbrevia, "addText: annotationId=%u", annotationId);
    auto item = std::make_unique<QGraphicsSimpleTextItem>(text);
    item->setFont(font);
    item->setBrush(color);
    item->setPos(x, y);
    stack(std::move(item), ITEM_TEXT, MoveGeometry::Text, annotationId, zFlag);
}

void ContentWhiteboard::moveObject(ushort annotationId, unsigned char zFlag, short x, short y,
                                   short w, short h) {
    AnnotationItem* record = m_items.find(annotationId);
    if (record == nullptr) {
        qDebug("WARNING: moveObject (%d) failed, item doesn't exist", annotationId);
        return;
    }
    // Geometry changes first, then the z order. The low bit of zFlag is cleared before the order
    // is chosen, and any other value leaves the order alone.
    resize(record, x, y, w, h);
    switch (zFlag & ~1) {
    case ZFLAG_BOTTOM:
        // Bottom and top re-file the record through remove and an insert, which give it a fresh z
        // value past the current end.
        insertAtBottom(remove(annotationId), annotationId);
        break;
    case ZFLAG_TOP:
        insertAtTop(remove(annotationId), annotationId);
        break;
    case ZFLAG_UP:
        // Up and down swap the record with one neighbour, and do nothing at the end of the list.
        moveUp(record);
        break;
    case ZFLAG_DOWN:
        moveDown(record);
        break;
    default:
        break;
    }
}

void ContentWhiteboard::deleteObject(ushort annotationId, bool) {
    qCDebug(lcOmbrevia, "deleteObject: annotationId=%u", annotationId);
    // Deleting an unknown id is only logged, so a repeated delete changes nothing.
    if (m_items.find(annotationId) == nullptr) {
        qCDebug(lcOmbrevia, "INFO: deleteObject (%u) failed, item doesn't exist", annotationId);
        return;
    }
    const std::unique_ptr<AnnotationItem> record = remove(annotationId);
    // The canvas item is destroyed here through the layer bookkeeping; the record is destroyed on
    // return.
    deleteItem(record->item);
}

void ContentWhiteboard::clearAll(bool) {
    qCDebug(lcOmbrevia, "clearAll");
    // The records leave the table together, so their links are not unpicked one by one; the end
    // pointers are cleared below, which leaves the list empty.
    for (const std::unique_ptr<AnnotationItem>& record : m_items.takeAll()) {
        deleteItem(record->item);
    }
    m_topItem = nullptr;
    m_bottomItem = nullptr;
}

const AnnotationItem* ContentWhiteboard::annotation(ushort annotationId) const {
    return m_items.find(annotationId);
}

qreal ContentWhiteboard::topZ() const {
    // One above the top item's z; an empty board starts at 0, so ten items added on top get z 0
    // through 9.
    return m_topItem == nullptr ? 0 : m_topItem->item->zValue() + 1;
}

qreal ContentWhiteboard::bottomZ() const {
    return m_bottomItem == nullptr ? 0 : m_bottomItem->item->zValue() - 1;
}

void ContentWhiteboard::insertAtTop(std::unique_ptr<AnnotationItem> record, ushort annotationId) {
    // placeItem runs before the links change, because topZ reads the current top.
    placeItem(record->item, topZ());
    record->above = nullptr;
    record->below = m_topItem;
    if (m_topItem != nullptr) {
        m_topItem->above = record.get();
    } else {
        // The first record is both the top and the bottom.
        m_bottomItem = record.get();
    }
    m_topItem = record.get();
    // The record object itself does not move when its unique_ptr goes into the table, so the raw
    // list pointers to it stay valid.
    m_items.set(annotationId, std::move(record));
}

void ContentWhiteboard::insertAtBottom(std::unique_ptr<AnnotationItem> record,
                                       ushort annotationId) {
    // The mirror of insertAtTop: z is one below the bottom, and the first record also becomes the
    // top.
    placeItem(record->item, bottomZ());
    record->below = nullptr;
    record->above = m_bottomItem;
    if (m_bottomItem != nullptr) {
        m_bottomItem->below = record.get();
    } else {
        m_topItem = record.get();
    }
    m_bottomItem = record.get();
    m_items.set(annotationId, std::move(record));
}

std::unique_ptr<AnnotationItem> ContentWhiteboard::remove(ushort annotationId) {
    AnnotationItem* aip = m_items.find(annotationId);
    // Returns null for an unknown id; moveObject and deleteObject check the id before calling.
    if (aip == nullptr) {
        qDebug("WARNING: remove (%d) failed, item doesn't exist", annotationId);
        return nullptr;
    }
    // Each neighbour's link is patched; where a neighbour is missing, the record was at that end,
    // and the end pointer moves to its other neighbour.
    if (aip->below != nullptr) {
        OMBREVIA_ASSERT(m_bottomItem != aip);
        aip->below->above = aip->above;
    } else {
        OMBREVIA_ASSERT(m_bottomItem == aip);
        m_bottomItem = aip->above;
    }
    if (aip->above != nullptr) {
        OMBREVIA_ASSERT(m_topItem != aip);
        aip->above->below = aip->below;
    } else {
        OMBREVIA_ASSERT(m_topItem == aip);
        m_topItem = aip->below;
    }
    // A removed record keeps no links into the list.
    aip->above = nullptr;
    aip->below = nullptr;
    return m_items.take(annotationId);
}

// An add under an id that is present replaces the earlier annotation, so that every record in
// the z list stays reachable through the table. The item goes on the canvas at the z value of
// its place in the z list.
void ContentWhiteboard::stack(std::unique_ptr<QGraphicsItem> item, unsigned type,
                              MoveGeometry geometry, ushort annotationId, int zFlag) {
    if (m_items.find(annotationId) != nullptr) {
        // Replacing goes through deleteObject, so the old item also leaves the canvas before the
        // new one is placed.
        deleteObject(annotationId, false);
    }
    const bool atBottom = zFlag == ZFLAG_BOTTOM || zFlag == ZFLAG_BOTTOM + 1;
    // Any other zFlag is logged, and the item goes on top.
    if (!atBottom && zFlag != ZFLAG_TOP && zFlag != ZFLAG_TOP + 1) {
        qDebug("WARNING: attempted to add item %u with illegal zFlag 0x%x", annotationId,
               static_cast<unsigned>(zFlag));
    }
    auto record = std::make_unique<AnnotationItem>();
    // The item gets its z here. The insert below places it again at the same value in the same
    // layer, which only sets z and changes no counts.
    record->item = addItem(std::move(item), atBottom ? bottomZ() : topZ());
    record->type = type;
    record->geometry = geometry;
    if (atBottom) {
        insertAtBottom(std::move(record), annotationId);
    } else {
        insertAtTop(std::move(record), annotationId);
    }
}

// Exchanges the record's place and z value with its higher neighbour.
void ContentWhiteboard::moveUp(AnnotationItem* record) {
    AnnotationItem* upper = record->above;
    if (upper == nullptr) {
        return;
    }
    // The two items trade z values, so z 3 below an upper z 4 become 4 and 3; placeItem moves each
    // into the other's layer if the values differ in layer.
    const qreal z = record->item->zValue();
    placeItem(record->item, upper->item->zValue());
    placeItem(upper->item, z);
    AnnotationItem* lower = record->below;
    // The pair's outer neighbours are re-pointed; a missing one means the pair was at an end, so
    // that end pointer moves instead.
    AnnotationItem* top = upper->above;
    upper->below = lower;
    upper->above = record;
    record->below = upper;
    record->above = top;
    if (lower != nullptr) {
        lower->above = upper;
    } else {
        m_bottomItem = upper;
    }
    if (top != nullptr) {
        top->below = record;
    } else {
        m_topItem = record;
    }
}

void ContentWhiteboard::moveDown(AnnotationItem* record) {
    if (record->below != nullptr) {
        // Moving down is moving the lower neighbour up.
        moveUp(record->below);
    }
}

// The geometry of a move, by the item the annotation was added as. Rectangles and ellipses take a
// negative size as a move of their corner; the 16-bit sums wrap as the record's fields do.
void ContentWhiteboard::resize(AnnotationItem* record, short x, short y, short w, short h) {
    QGraphicsItem* item = record->item;
    switch (record->geometry) {
    case MoveGeometry::Polyline:
        item->setPos(x, y);
        // A polyline is placed at (x, y) and then stretched; a negative size also shifts it inside
        // setSize.
        static_cast<CanvasPolylineItem*>(item)->setSize(w, h);
        break;
    case MoveGeometry::Box:
        // x 100 with w -30 puts the box at 70, 30 pixels wide, covering 70 through 99.
        item->setPos(w < 0 ? static_cast<short>(x + w) : x, h < 0 ? static_cast<short>(y + h) : y);
        static_cast<CanvasBoxItem*>(item)->setSize(std::abs(int(w)), std::abs(int(h)));
        break;
    case MoveGeometry::Line:
        // The end point is summed in int, without the 16-bit wrap that boxes use.
        static_cast<QGraphicsLineItem*>(item)->setLine(x, y, x + w, y + h);
        break;
    case MoveGeometry::Image:
        item->setPos(x, y);
        // The image keeps the signed size, and CanvasImageItem draws it at its absolute value.
        static_cast<CanvasImageItem*>(item)->setSize(w, h);
        break;
    case MoveGeometry::Text:
        item->setPos(x, y);
        // Text can only move; w and h are ignored.
        break;
    case MoveGeometry::None:
        break;
    }
}
