/*
 * Static helpers giving the thin-pen test, the rectangle to draw and the painted bounds of a box
 * annotation of a given size.
 */
#include "viewer/CanvasPen.h"

#include <algorithm>

bool CanvasPen::isThin(const QPen& pen) {
    return pen.style() != Qt::NoPen && pen.widthF() <= 1;
}

QRect CanvasPen::outlineRect(const QPen& pen, int width, int height) {
    const int shrink = isThin(pen) ? 1 : 0;
    return QRect(0, 0, width - shrink, height - shrink);
}

QRectF CanvasPen::outlineBounds(const QPen& pen, int width, int height) {
    // A 3-pixel pen gives 3 / 2 + 1 = 2.5 pixels of margin on every side.
    const qreal margin = std::max<qreal>(pen.widthF(), 1) / 2 + 1;
    return QRectF(0, 0, std::max(width, 0), std::max(height, 0))
        .adjusted(-margin, -margin, margin, margin);
}
