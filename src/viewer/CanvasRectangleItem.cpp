/*
 * Draws the rectangle annotation on the outline that CanvasBoxItem prepares, so the outline and
 * fill cover exactly its size.
 */
#include "viewer/CanvasRectangleItem.h"

#include <QPainter>

CanvasRectangleItem::CanvasRectangleItem(int width, int height, QGraphicsItem* parent)
    : CanvasBoxItem(width, height, parent) {}

void CanvasRectangleItem::drawShape(QPainter* painter, const QRect& outline) const {
    painter->drawRect(outline);
}
