#include "viewer/CanvasEllipseItem.h"

#include "viewer/CanvasPen.h"

#include <QPainter>

CanvasEllipseItem::CanvasEllipseItem(int width, int height, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), m_width(width), m_height(height) {}

CanvasEllipseItem::~CanvasEllipseItem() {
    hide();
}

void CanvasEllipseItem::setSize(int width, int height) {
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}

QRectF CanvasEllipseItem::boundingRect() const {
    return CanvasPen::outlineBounds(pen(), m_width, m_height);
}

void CanvasEllipseItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_width <= 0 || m_height <= 0) {
        return;
    }
    painter->setPen(pen());
    painter->setBrush(brush());
    painter->drawEllipse(CanvasPen::outlineRect(pen(), m_width, m_height));
}
