#include "viewer/CanvasBackgroundItem.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cstring>

namespace {

// The format the painter draws from without converting: premultiplied where the picture has
// alpha.
QImage::Format paintFormat(const QImage& picture) {
    return picture.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

} // namespace

CanvasBackgroundItem::CanvasBackgroundItem(QGraphicsItem* parent) : QGraphicsItem(parent) {
    setFlag(ItemUsesExtendedStyleOption);
}

void CanvasBackgroundItem::setPicture(const QImage& picture) {
    prepareGeometryChange();
    m_picture = picture.convertToFormat(paintFormat(picture));
    update();
}

void CanvasBackgroundItem::updatePicture(const QImage& picture, const QRect& changed) {
    const QRect area = changed & m_picture.rect() & picture.rect();
    if (area.isEmpty()) {
        return;
    }
    if (picture.format() == m_picture.format()) {
        copyRows(picture, area);
    } else {
        // Converting the small part first keeps the painter from converting more than it needs.
        QPainter painter(&m_picture);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(area.topLeft(), picture.copy(area).convertToFormat(m_picture.format()));
    }
    update(area);
}

// A picture already in the shown format is copied row by row, without a painter.
void CanvasBackgroundItem::copyRows(const QImage& picture, const QRect& area) {
    const std::size_t rowBytes = static_cast<std::size_t>(area.width()) * sizeof(QRgb);
    const qsizetype offset = qsizetype{area.x()} * qsizetype{sizeof(QRgb)};
    uchar* const target = m_picture.bits();
    const qsizetype stride = m_picture.bytesPerLine();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        std::memcpy(target + y * stride + offset, picture.constScanLine(y) + offset, rowBytes);
    }
}

QRectF CanvasBackgroundItem::boundingRect() const {
    return QRectF(m_picture.rect());
}

void CanvasBackgroundItem::paint(QPainter* painter, const QStyleOptionGraphicsItem* option,
                                 QWidget*) {
    const QRect exposed = option->exposedRect.toAlignedRect() & m_picture.rect();
    painter->drawImage(exposed.topLeft(), m_picture, exposed);
}
