/*
 * Paints the manager's image through a cached pixmap. refresh() takes the manager's changed
 * rectangle and copies only that part into m_screen. It rebuilds the whole pixmap when the size
 * differs or everything changed. paintEvent() draws the pixmap over white, then the pointer
 * picture placed by its hot spot.
 */
#include "viewer/AppShareDisplay.h"

#include "viewer/AppShareManager.h"
#include "viewer/PointerPicture.h"

#include <QPaintEvent>
#include <QPainter>

AppShareDisplay::AppShareDisplay(AppShareManager* manager, QWidget* parent)
    : QWidget(parent), m_manager(manager) {
    // paintEvent() fills every exposed rectangle itself, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void AppShareDisplay::refresh() {
    const QImage* image = m_manager->image();
    // The changed rectangle is taken before the null check, so it is consumed even when there is
    // no image.
    const QRect changed = m_manager->takeChangedRect();
    if (image == nullptr) {
        return;
    }
    // A size change rebuilds as well, since the old pixmap cannot hold the new image;
    // updateGeometry() makes layouts read sizeHint() again.
    if (m_screen.size() != image->size() || changed == image->rect()) {
        m_screen = QPixmap::fromImage(*image);
        updateGeometry();
        update();
        return;
    }
    if (changed.isEmpty()) {
        return;
    }
    // Converting the small part first keeps the painter from converting more than it needs.
    const QImage::Format format =
        image->hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
    QPainter painter(&m_screen);
    // Source mode copies the pixels, alpha included, instead of blending them over the old ones.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(changed.topLeft(), image->copy(changed).convertToFormat(format));
    update(changed);
}

void AppShareDisplay::setPointer(ushort x, ushort y, uchar kind) {
    // The old rectangle is repainted before the state changes, because pointerRect() depends on
    // that state.
    update(pointerRect());
    m_pointerKind = kind;
    m_pointerShown = !(x == kHiddenPosition && y == kHiddenPosition);
    if (m_pointerShown) {
        m_pointerPosition = QPoint(x, y);
        update(pointerRect());
    }
}

QSize AppShareDisplay::sizeHint() const {
    return m_screen.isNull() ? QWidget::sizeHint() : m_screen.size();
}

void AppShareDisplay::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    painter.fillRect(event->rect(), Qt::white);
    painter.drawPixmap(event->rect(), m_screen, event->rect());
    if (m_pointerShown) {
        painter.drawImage(pointerRect().topLeft(), PointerPicture::image(m_pointerKind));
    }
}

QRect AppShareDisplay::pointerRect() const {
    if (!m_pointerShown) {
        return {};
    }
    const QImage& picture = PointerPicture::image(m_pointerKind);
    // A hot spot of (3, 2) at position (100, 50) gives a rectangle starting at (97, 48).
    return QRect(m_pointerPosition - PointerPicture::hotSpot(m_pointerKind), picture.size());
}
