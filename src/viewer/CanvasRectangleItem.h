#pragma once

#include <QAbstractGraphicsShapeItem>

// An annotation rectangle: outline and, with a brush, fill of exactly width x height pixels
// from its position.
class CanvasRectangleItem : public QAbstractGraphicsShapeItem {
public:
    enum { Type = UserType + 1004 };

    CanvasRectangleItem(int width, int height, QGraphicsItem* parent = nullptr);
    ~CanvasRectangleItem() override;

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
