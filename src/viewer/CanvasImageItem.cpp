/*
 * Draws an annotation picture at its resized size. When the scaled size fits the pixel budget,
 * setSize keeps a pre-scaled copy; otherwise paint lets the painter scale the original on each
 * paint. setSize decides which of these paths paint takes.
 */
#include "viewer/CanvasImageItem.h"

#include <QPainter>

#include <cstdlib>

CanvasImageItem::CanvasImageItem(const QImage& image, QGraphicsItem* parent)
    : QAbstractGraphicsShapeItem(parent), m_image(image), m_width(image.width()),
      m_height(image.height()) {}

CanvasImageItem::~CanvasImageItem() {
    hide();
}

void CanvasImageItem::setSize(int width, int height) {
    prepareGeometryChange();
    m_scaled = QImage();
    // A negative size is drawn at its absolute value and is not mirrored.
    const int absWidth = std::abs(width);
    const int absHeight = std::abs(height);
    // At the picture's own size no copy is needed, and paint draws the original.
    const bool ownSize = width == m_image.width() && height == m_image.height();
    // The product is taken in 64 bits so that it cannot overflow before the test: 5000 by 4000 is
    // 20,000,000 pixels, which is over the 16,777,216 budget, so no copy is made.
    if (!ownSize && qint64(absWidth) * absHeight <= kScaledCopyBudget) {
        m_scaled =
            m_image.scaled(absWidth, absHeight, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    }
    m_width = width;
    m_height = height;
}

QRectF CanvasImageItem::boundingRect() const {
    return QRectF(0, 0, std::abs(m_width), std::abs(m_height));
}

void CanvasImageItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (!m_scaled.isNull()) {
        painter->drawImage(0, 0, m_scaled);
        return;
    }
    const QSize size(std::abs(m_width), std::abs(m_height));
    if (size == m_image.size()) {
        painter->drawImage(0, 0, m_image);
        return;
    }
    // A zero width or height draws nothing.
    if (!size.isEmpty()) {
        // Larger than a copy may be: the painter scales while drawing, without smoothing.
        painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter->drawImage(QRect(QPoint(0, 0), size), m_image);
    }
}
