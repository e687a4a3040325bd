#pragma once

#include <QAbstractGraphicsShapeItem>

class QRect;

// An annotation drawn in the box of its size with the item's pen and brush: the rectangles and
// the ellipses. A shape of width w covers w pixels from its position. A one-pixel outline runs
// along the inside of that area, so it is drawn on the box one pixel smaller; wider pens are
// centred on the box's edges.
class CanvasBoxItem : public QAbstractGraphicsShapeItem {
public:
    ~CanvasBoxItem() override;

    void setSize(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    CanvasBoxItem(int width, int height, QGraphicsItem* parent);

    // Draws the shape on `outline` with the painter's pen and brush.
    virtual void drawShape(QPainter* painter, const QRect& outline) const = 0;

private:
    int m_width;
    int m_height;
};
