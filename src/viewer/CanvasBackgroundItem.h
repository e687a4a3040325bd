#pragma once

#include <QGraphicsItem>
#include <QPixmap>

// The background picture of a content canvas (a slide, a shared screen), kept as a pixmap. A
// shared screen that changed only in part is brought up to date only there, so that a small
// update costs in proportion to its area.
class CanvasBackgroundItem : public QGraphicsItem {
public:
    enum { Type = UserType + 1000 };

    explicit CanvasBackgroundItem(QGraphicsItem* parent = nullptr);

    // Shows a copy of the whole picture.
    void setPicture(const QImage& picture);
    // Copies the `changed` part of `picture`, which has the size of the picture shown.
    void updatePicture(const QImage& picture, const QRect& changed);

    const QPixmap& pixmap() const { return m_pixmap; }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    QPixmap m_pixmap;
};
