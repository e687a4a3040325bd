#pragma once

#include <QGraphicsItem>
#include <QImage>

// The background picture of a content canvas (a slide, a shared screen), kept as an image in
// the format the painter draws from directly. A shared screen that changed only in part is
// brought up to date only there, so that a small update costs in proportion to its area.
class CanvasBackgroundItem : public QGraphicsItem {
public:
    enum { Type = UserType + 1000 };

    explicit CanvasBackgroundItem(QGraphicsItem* parent = nullptr);

    // Shows a copy of the whole picture.
    void setPicture(const QImage& picture);
    // Copies the `changed` part of `picture`, which has the size of the picture shown.
    void updatePicture(const QImage& picture, const QRect& changed);

    QSize pictureSize() const { return m_picture.size(); }

    int type() const override { return Type; }
    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void copyRows(const QImage& picture, const QRect& area);

    QImage m_picture;
};
