#pragma once

#include <QAbstractGraphicsShapeItem>

// An annotation ellipse inside the rectangle of its size, drawn with the item's pen and brush.
class CanvasEllipseItem : public QAbstractGraphicsShapeItem {
public:
    enum { Type = UserType + 1002 };

    CanvasEllipseItem(int width, int height, QGraphicsItem* parent = nullptr);
    ~CanvasEllipseItem() override;

    void setSize(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    int m_width;
    int m_height;
};
