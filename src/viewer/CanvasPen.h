#pragma once

#include <QPen>
#include <QRect>
#include <QRectF>

// How the rectangle and ellipse annotations meet the pixel grid: a shape of width w covers w
// pixels. A one-pixel outline runs along the inside of that area, so it is drawn on the rectangle
// one pixel smaller; wider pens are centred on the rectangle's edges.
class CanvasPen {
public:
    static bool isThin(const QPen& pen);
    // The rectangle to draw for a shape of this size.
    static QRect outlineRect(const QPen& pen, int width, int height);
    // Everything that drawing the shape can touch.
    static QRectF outlineBounds(const QPen& pen, int width, int height);
};
