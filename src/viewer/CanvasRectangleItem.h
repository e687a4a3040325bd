#pragma once

#include "viewer/CanvasBoxItem.h"

// An annotation rectangle: outline and, with a brush, fill of exactly width x height pixels
// from its position.
class CanvasRectangleItem : public CanvasBoxItem {
public:
    enum { Type = UserType + 1004 };

    CanvasRectangleItem(int width, int height, QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }

protected:
    void drawShape(QPainter* painter, const QRect& outline) const override;
};
