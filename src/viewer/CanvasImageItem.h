#pragma once

#include <QAbstractGraphicsShapeItem>
#include <QImage>

// An annotation picture. Resized, it draws a copy scaled to the absolute size, never mirrored,
// from its position.
class CanvasImageItem : public QAbstractGraphicsShapeItem {
public:
    enum { Type = UserType + 1001 };
    // Above this many pixels a resized picture is scaled while drawing instead of copied.
    static constexpr qint64 kScaledCopyBudget = qint64(16) * 1024 * 1024;

    explicit CanvasImageItem(const QImage& image, QGraphicsItem* parent = nullptr);
    ~CanvasImageItem() override;

    void setSize(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool hasScaledCopy() const { return !m_scaled.isNull(); }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QImage m_image;
    QImage m_scaled; // null when the item has the image's own size or exceeds the budget
    int m_width;
    int m_height;
};
