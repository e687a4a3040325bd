/*
 * Draws a stored polyline or polygon, rebased to its own top-left corner, through a transform that
 * stretches and mirrors it from its original size to the current one. setSize records the size and
 * shifts the item when a size is negative. drawingTransform and boundingRect read both sizes, and
 * paint chooses between polygon and polyline by the closed flag.
 */
#include "viewer/CanvasPolylineItem.h"

#include <QPainter>

#include <algorithm>
#include <cstdlib>

CanvasPolylineItem::CanvasPolylineItem(const QPolygon& points, bool closed, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), m_points(points), m_closed(closed) {
    // Points are stored relative to their bounding box's corner, which becomes the item's
    // position; the original size counts both end pixels, so points at x 10 and 14 give width 5.
    const QRect bounds = m_points.boundingRect();
    setPos(bounds.left(), bounds.top());
    m_points.translate(-bounds.left(), -bounds.top());
    m_origWidth = bounds.right() - bounds.left() + 1;
    m_origHeight = bounds.bottom() - bounds.top() + 1;
    setSize(m_origWidth, m_origHeight);
}

CanvasPolylineItem::~CanvasPolylineItem() {
    hide();
}

void CanvasPolylineItem::setSize(int width, int height) {
    prepareGeometryChange();
    m_width = width;
    m_height = height;
    // Moves the item left or up by the negative amount: a width of -20 moves it 20 left, and the
    // mirrored drawing then fills the 20 pixels up to the position given before.
    if (width < 0 || height < 0) {
        moveBy(std::min(width, 0), std::min(height, 0));
    }
}

void CanvasPolylineItem::setWinding(bool winding) {
    m_winding = winding;
    update();
}

// Stretches the points from their own size to the item's; a negative size mirrors them, and the
// mirrored points are moved back by the original size so that they stay inside the rectangle.
QTransform CanvasPolylineItem::drawingTransform() const {
    QTransform transform;
    if (m_width != m_origWidth || m_height != m_origHeight) {
        // The factor is the current size over the original one, so it is negative when mirroring;
        // a width of 40 on an original 20 doubles the shape.
        transform.scale(double(m_width) / m_origWidth, double(m_height) / m_origHeight);
    }
    if (m_width < 0 || m_height < 0) {
        // The translation applies before the scale, so x maps to (x - origWidth) * scale; with
        // origWidth 20 and width -20, x = 5 lands at 15.
        transform.translate(m_width < 0 ? -m_origWidth : 0, m_height < 0 ? -m_origHeight : 0);
    }
    return transform;
}

QRectF CanvasPolylineItem::boundingRect() const {
    // An empty point list gives an original size of 0; this test also guards the divisions below
    // and in paint.
    if (m_width == 0 || m_height == 0 || m_origWidth == 0 || m_origHeight == 0) {
        return QRectF();
    }
    // The pen is stretched with the shape, so the margin uses the larger stretch: a 2-pixel pen on
    // a shape stretched 3 times gives 6 / 2 + 1 = 4.
    const qreal scale = std::max(std::abs(double(m_width) / m_origWidth),
                                 std::abs(double(m_height) / m_origHeight));
    const qreal margin = std::max<qreal>(pen().widthF() * scale, 1) / 2 + 1;
    return QRectF(0, 0, std::abs(m_width), std::abs(m_height))
        .adjusted(-margin, -margin, margin, margin);
}

void CanvasPolylineItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (m_width == 0 || m_height == 0 || m_origWidth == 0 || m_origHeight == 0) {
        return;
    }
    // save and restore keep the combined transform, pen and brush from carrying over to items
    // painted after this one.
    painter->save();
    painter->setTransform(drawingTransform(), true);
    painter->setPen(pen());
    if (m_closed) {
        painter->setBrush(brush());
        // The winding rule also fills areas that a self-crossing outline encloses twice; the
        // odd-even rule leaves them empty.
        painter->drawPolygon(m_points, m_winding ? Qt::WindingFill : Qt::OddEvenFill);
    } else {
        painter->setBrush(Qt::NoBrush);
        painter->drawPolyline(m_points);
    }
    painter->restore();
}
