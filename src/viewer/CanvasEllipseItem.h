#pragma once

#include "viewer/CanvasBoxItem.h"

// An annotation ellipse inside the box of its size, drawn with the item's pen and brush.
class CanvasEllipseItem : public CanvasBoxItem {
public:
    enum { Type = UserType + 1002 };

    CanvasEllipseItem(int width, int height, QGraphicsItem* parent = nullptr);

    int type() const override { return Type; }

protected:
    void drawShape(QPainter* painter, const QRect& outline) const override;
};
