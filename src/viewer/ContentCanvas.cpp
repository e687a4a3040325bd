#include "viewer/ContentCanvas.h"

#include "viewer/CanvasBackgroundItem.h"
#include "viewer/PointerPicture.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>
#include <QtDebug>

namespace {

// A scene rectangle of width and height 0 is taken as "none", and the scene then grows to its
// items; an empty canvas keeps a rectangle of the least positive height instead.
QRectF sceneRectFor(const QSize& size) {
    if (size.isEmpty()) {
        return QRectF(0, 0, size.width(), 1e-3);
    }
    return QRectF(QPointF(0, 0), QSizeF(size));
}

} // namespace

ContentCanvas::ContentCanvas()
    : m_canvas(new QGraphicsScene), m_view(new QGraphicsView(m_canvas)),
      m_root(new QGraphicsRectItem), m_size(1, 1) {
    m_view->setObjectName("ContentCanvas_canvasView");
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_root->setPen(Qt::NoPen);
    m_root->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    m_root->setFlag(QGraphicsItem::ItemHasNoContents);
    m_canvas->addItem(m_root);
    setCanvasSize(m_size);
}

ContentCanvas::~ContentCanvas() {
    qDebug("~ContentCanvas()");
    delete m_view;
    delete m_canvas;
}

void ContentCanvas::setImage(const QImage* image) {
    qDebug("ContentCanvas::setImage(%p)", static_cast<const void*>(image));
    replaceBackground(*image);
    m_imageSource = image;
}

void ContentCanvas::refreshImage(const QImage* image, const QRect& changed) {
    const bool showsThisImage = m_imageSprite != nullptr && m_imageSource == image &&
                                m_imageSprite->pixmap().size() == image->size() &&
                                m_size == image->size();
    if (!showsThisImage || changed.contains(image->rect())) {
        setImage(image);
        return;
    }
    qDebug("ContentCanvas::setImage(%p)", static_cast<const void*>(image));
    qDebug("setImage: deleting old image");
    m_imageSprite->updatePicture(*image, changed);
}

void ContentCanvas::setPointer(ushort x, ushort y, unsigned char kind) {
    if (m_pointerSprite == nullptr || kind != m_pointerKind) {
        delete m_pointerSprite;
        m_pointerSprite = new QGraphicsPixmapItem(QPixmap::fromImage(PointerPicture::image(kind)));
        m_pointerSprite->setOffset(-PointerPicture::hotSpot(kind));
        m_pointerSprite->setZValue(kPointerZ);
        m_pointerSprite->setVisible(false);
        m_pointerSprite->setParentItem(m_root);
    }
    m_pointerKind = kind;
    if (x == kHiddenPosition && y == kHiddenPosition) {
        m_pointerSprite->hide();
        return;
    }
    m_pointerSprite->setPos(x, y);
    m_pointerSprite->show();
}

QWidget* ContentCanvas::widget() {
    return m_view;
}

void ContentCanvas::resizeCanvas(ushort width, ushort height) {
    setCanvasSize(QSize(width, height));
}

void ContentCanvas::setCanvasSize(const QSize& size) {
    m_size = size;
    m_root->setRect(QRectF(QPointF(0, 0), QSizeF(m_size)));
    m_canvas->setSceneRect(sceneRectFor(m_size));
}

QGraphicsItem* ContentCanvas::canvasRoot() const {
    return m_root;
}

void ContentCanvas::replaceBackground(const QImage& image) {
    if (m_imageSprite != nullptr) {
        qDebug("setImage: deleting old image");
        delete m_imageSprite;
    }
    m_imageSprite = new CanvasBackgroundItem;
    m_imageSprite->setPicture(image);
    m_imageSprite->setZValue(kBackgroundZ);
    m_imageSprite->setParentItem(m_root);
    if (m_size != image.size()) {
        setCanvasSize(image.size());
    }
}
