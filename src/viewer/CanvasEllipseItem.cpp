/*
 * Draws the ellipse annotation inscribed in the outline that CanvasBoxItem prepares with the
 * item's pen and brush.
 */
#include "viewer/CanvasEllipseItem.h"

#include <QPainter>

CanvasEllipseItem::CanvasEllipseItem(int width, int height, QGraphicsItem* parent)
    : CanvasBoxItem(width, height, parent) {}

void CanvasEllipseItem::drawShape(QPainter* painter, const QRect& outline) const {
    painter->drawEllipse(outline);
}
