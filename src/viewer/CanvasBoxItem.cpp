/*
 * Base of the rectangle and ellipse annotations. It keeps the box size, reports bounds wide enough
 * for the pen, and gives the subclass's drawShape a painter set to the item's pen and brush,
 * together with the outline rectangle to draw on.
 */
#include "viewer/CanvasBoxItem.h"

#include <QPainter>

#include <algorithm>

namespace {

// A pen that draws and is one pixel wide or less; a zero-width cosmetic pen counts too.
bool isThin(const QPen& pen) {
    return pen.style() != Qt::NoPen && pen.widthF() <= 1;
}

} // namespace

CanvasBoxItem::CanvasBoxItem(int width, int height, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), m_width(width), m_height(height) {}

CanvasBoxItem::~CanvasBoxItem() {
    hide();
}

void CanvasBoxItem::setSize(int width, int height) {
    // Must come before the fields change, so that the scene drops the old bounds.
    prepareGeometryChange();
    m_width = width;
    m_height = height;
}

// Everything that drawing the shape can touch.
QRectF CanvasBoxItem::boundingRect() const {
    // Half the pen, at least half a pixel, sticks out past the edge, plus one pixel of slack: a
    // 4-pixel pen gives 4 / 2 + 1 = 3.
    const qreal margin = std::max<qreal>(pen().widthF(), 1) / 2 + 1;
    return QRectF(0, 0, std::max(m_width, 0), std::max(m_height, 0))
        .adjusted(-margin, -margin, margin, margin);
}

void CanvasBoxItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    // A box with no area draws nothing, but boundingRect still keeps its margin.
    if (m_width <= 0 || m_height <= 0) {
        return;
    }
    painter->setPen(pen());
    painter->setBrush(brush());
    // A 10 by 5 box with a 1-pixel pen is drawn on QRect(0, 0, 9, 4), whose outline covers pixels
    // 0 through 9 across.
    const int shrink = isThin(pen()) ? 1 : 0;
    drawShape(painter, QRect(0, 0, m_width - shrink, m_height - shrink));
}
