#include "viewer/CanvasRectangleItem.h"

#include "viewer/CanvasPen.h"

#include <QPainter>

CanvasRectangleItem::CanvasRectangleItem(int width, int height, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), m_width(width), m_height(height) {}

CanvasRectangleItem::~CanvasRectangleItem() {
    hide();
}

void CanvasRectangleItem::setSize(int width, int height) {
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}

QRectF CanvasRectangleItem::boundingRect() const {
    return CanvasPen::outlineBounds(pen(), m_width, m_height);
}

void CanvasRectangleItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_width <= 0 || m_height <= 0) {
        return;
    }
    painter->setPen(pen());
    painter->setBrush(brush());
    painter->drawRect(CanvasPen::outlineRect(pen(), m_width, m_height));
}
