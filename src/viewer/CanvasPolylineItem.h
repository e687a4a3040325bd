#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QPolygon>

// An annotation polyline or polygon. It lies at the top-left corner of its points' bounding box
// and can be stretched to another size; a negative width or height mirrors it inside its
// rectangle.
class CanvasPolylineItem : public QAbstractGraphicsShapeItem {
public:
    enum { Type = UserType + 1003 };

    CanvasPolylineItem(const QPolygon& points, bool closed, QGraphicsItem* parent = nullptr);
    ~CanvasPolylineItem() override;

    // A negative size first moves the item by that amount.
    void setSize(int width, int height);
    // Fills a closed polygon by the winding rule instead of the odd-even rule.
    void setWinding(bool winding);

    const QPolygon& points() const { return m_points; }
    bool isClosed() const { return m_closed; }
    bool isWinding() const { return m_winding; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int originalWidth() const { return m_origWidth; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QTransform drawingTransform() const;

    QPolygon m_points; // relative to the item's position
    bool m_closed;
    bool m_winding = false;
    int m_width = 0;
    int m_height = 0;
    int m_origWidth;
    int m_origHeight;
};
