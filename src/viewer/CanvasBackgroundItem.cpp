#include "viewer/CanvasBackgroundItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

CanvasBackgroundItem::CanvasBackgroundItem(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setFlag(ItemUsesExtendedStyleOption);
}

void CanvasBackgroundItem::setPicture(const QImage& picture) {
    prepareGeometryChange();
    m_pixmap = QPixmap::fromImage(picture);
    update();
}

void CanvasBackgroundItem::updatePicture(const QImage& picture, const QRect& changed) {
    const QRect area = changed & m_pixmap.rect();
    if (area.isEmpty()) {
        return;
    }
    // Converting the small part first keeps the painter from converting more than it needs.
    const QImage::Format format =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QPainter painter(&m_pixmap);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(area.topLeft(), picture.copy(area).convertToFormat(format));
    painter.end();
    update(area);
}

QRectF CanvasBackgroundItem::boundingRect() const {
    return QRectF(m_pixmap.rect());
}

void CanvasBackgroundItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                                 QWidget*) {
    const QRect exposed = option->exposedRect.toAlignedRect() & m_pixmap.rect();
    painter->drawPixmap(exposed.topLeft(), m_pixmap, exposed);
}
