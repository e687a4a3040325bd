#pragma once

#include "viewer/AnnotationTable.h"
#include "viewer/ContentCanvas.h"

#include <QColor>
#include <QFont>
#include <QString>

#include <memory>

class QGraphicsItem;

// The shape byte of an annotation; an annotation added as a picture or a text gets ITEM_IMAGE or
// ITEM_TEXT. Shapes from 9 up are drawn as a rectangle outline.
enum AnnotationShape {
    SHAPE_POLYLINE = 0,
    SHAPE_RECT = 1,
    SHAPE_FILLED_RECT = 2,
    SHAPE_ELLIPSE = 3,
    SHAPE_FILLED_ELLIPSE = 4,
    SHAPE_POLYGON = 5,
    SHAPE_FILLED_POLYGON_WINDING = 6,
    SHAPE_FILLED_POLYGON = 7,
    SHAPE_LINE = 8,
    ITEM_IMAGE = 32,
    ITEM_TEXT = 33
};

// The stacking byte of the add and move operations; each odd value acts as the even one below.
enum zFlag { ZFLAG_BOTTOM = 0, ZFLAG_TOP = 2, ZFLAG_UP = 4, ZFLAG_DOWN = 6 };

// The page of slide, whiteboard and pause contents: a canvas that also holds the presenter's
// annotations, stacked in whole-number z values between the background and the pointer and
// linked bottom to top, addressed by a 16-bit annotation id.
class ContentWhiteboard : public ContentCanvas {
public:
    ContentWhiteboard();
    ~ContentWhiteboard() override;

    void addImage(ushort annotationId, unsigned char zFlag, const QImage* image, short x, short y);
    // extraData holds extraDataSize bytes: 2 not read, then the extra points of a polyline or
    // polygon, 4 bytes each (x then y, big-endian signed 16-bit).
    void addShape(ushort annotationId, unsigned char zFlag, unsigned char shape, short x1, short y1,
                  short x2, short y2, unsigned char penWidth, const QColor& fg, const QColor& bg,
                  const unsigned char* extraData, unsigned extraDataSize);
    void addText(ushort annotationId, unsigned char zFlag, short x, short y, const QColor& color,
                 const QFont& font, const QString& text);
    void moveObject(ushort annotationId, unsigned char zFlag, short x, short y, short w, short h);
    void deleteObject(ushort annotationId, bool update);
    void clearAll(bool update);

    // Null when there is no annotation of that id.
    const AnnotationItem* annotation(ushort annotationId) const;
    std::size_t annotationCount() const { return m_items.size(); }
    const AnnotationItem* topItem() const { return m_topItem; }
    const AnnotationItem* bottomItem() const { return m_bottomItem; }

private:
    // The z value of an annotation put on top of the others, or below them.
    qreal topZ() const;
    qreal bottomZ() const;
    void insertAtTop(std::unique_ptr<AnnotationItem> record, ushort annotationId);
    void insertAtBottom(std::unique_ptr<AnnotationItem> record, ushort annotationId);
    // Unlinks the record from the z order and takes it out of the table; null when absent.
    std::unique_ptr<AnnotationItem> remove(ushort annotationId);
    void stack(std::unique_ptr<QGraphicsItem> item, unsigned type, MoveGeometry geometry,
               ushort annotationId, int zFlag);
    void moveUp(AnnotationItem* record);
    void moveDown(AnnotationItem* record);
    void resize(AnnotationItem* record, short x, short y, short w, short h);

    AnnotationItem* m_topItem = nullptr;
    AnnotationItem* m_bottomItem = nullptr;
    AnnotationTable m_items;
};
