/*
 * Runs the canvas page: a view shows a scene from its top-left corner, and one clipping root item
 * holds the items, grouped into z layers. Subclasses add items through addItem and placeItem and
 * remove them through deleteItem. These keep a count for each layer, so that a layer is destroyed
 * once it is empty. setImage replaces the background sprite whole, and refreshImage patches it in
 * place. The pointer sprite is rebuilt only when its kind changes. The canvas size follows the
 * background image and sets both the root's clip rectangle and the scene rectangle.
 */
#include "viewer/ContentCanvas.h"

#include "archive/DiagnosticLog.h"
#include "viewer/CanvasBackgroundItem.h"
#include "viewer/PointerPicture.h"

#include <QCoreApplication>
#include <QGraphicsPixmapItem>
#include <QGraphicsRectItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPen>
#include <QtDebug>

#include <cmath>
#include <utility>

namespace {

// A scene rectangle of width and height 0 is taken as "none", and the scene then grows to its
// items; a 0 by 0 canvas keeps a rectangle of a tiny height instead.
QRectF sceneRectFor(const QSize& size) {
    // Only both sides at zero make the rectangle null; a 0 by 5 canvas is not null and is kept as
    // it is.
    if (size.width() == 0 && size.height() == 0) {
        return QRectF(0, 0, 0, 1e-3);
    }
    return QRectF(QPointF(0, 0), QSizeF(size));
}

} // namespace

ContentCanvas::ContentCanvas()
    : m_canvas(std::make_unique<QGraphicsScene>()), m_view(new QGraphicsView(m_canvas.get())),
      m_root(m_canvas->addRect(QRectF())), m_size(1, 1) {
    m_view->setObjectName("ContentCanvas_canvasView");
    m_view->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_root->setPen(Qt::NoPen);
    // Clipping to the root's rectangle is what hides anything outside the canvas; the root itself
    // paints nothing.
    m_root->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    m_root->setFlag(QGraphicsItem::ItemHasNoContents);
    // Sets the root and scene rectangles to the starting 1 by 1 size.
    setCanvasSize(m_size);
}

// Deleting the view takes it off the stack that shows it.
ContentCanvas::~ContentCanvas() {
    qCDebug(lcOmbrevia, "~ContentCanvas()");
    delete m_view;
}

void ContentCanvas::setImage(const QImage* image) {
    qCDebug(lcOmbrevia, "ContentCanvas::setImage(%p)", static_cast<const void*>(image));
    // Dereferences image, so it must not be null.
    replaceBackground(*image);
    // Only the pointer is remembered, for refreshImage to compare against.
    m_imageSource = image;
}

void ContentCanvas::refreshImage(const QImage* image, const QRect& changed) {
    // Patching needs a background taken from this same image object, with the background and the
    // canvas still at the image's size. Otherwise, or when the change covers the whole image, the
    // background is rebuilt.
    const bool showsThisImage = m_imageSprite != nullptr && m_imageSource == image &&
                                m_imageSprite->pictureSize() == image->size() &&
                                m_size == image->size();
    if (!showsThisImage || changed.contains(image->rect())) {
        setImage(image);
        return;
    }
    qCDebug(lcOmbrevia, "ContentCanvas::setImage(%p)", static_cast<const void*>(image));
    qCDebug(lcOmbrevia, "setImage: deleting old image");
    m_imageSprite->updatePicture(*image, changed);
}

void ContentCanvas::setPointer(ushort x, ushort y, unsigned char kind) {
    // The sprite's picture and hot spot depend on the kind, so only a new kind rebuilds the
    // sprite; a new position just moves it.
    if (m_pointerSprite == nullptr || kind != m_pointerKind) {
        if (m_pointerSprite != nullptr) {
            deleteItem(m_pointerSprite);
        }
        auto sprite =
            std::make_unique<QGraphicsPixmapItem>(QPixmap::fromImage(PointerPicture::image(kind)));
        // The negative offset puts the hot spot, not the picture's corner, at the position set
        // below.
        sprite->setOffset(-PointerPicture::hotSpot(kind));
        sprite->setVisible(false);
        m_pointerSprite = addItem(std::move(sprite), kPointerZ);
    }
    m_pointerKind = kind;
    // Only both coordinates at kHiddenPosition hide the pointer; one alone is an ordinary
    // position. The kind is recorded either way.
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
    // The root's rectangle is the clip for every item, so it changes along with the scene
    // rectangle.
    m_root->setRect(QRectF(QPointF(0, 0), QSizeF(m_size)));
    m_canvas->setSceneRect(sceneRectFor(m_size));
}

void ContentCanvas::placeItem(QGraphicsItem* item, qreal z) {
    QGraphicsItem* layer = layerFor(z);
    QGraphicsItem* previous = item->parentItem();
    item->setZValue(z);
    // The item is reparented before the old layer is released, so that an emptied old layer is
    // destroyed without the item. A new item has no previous layer, and releasing null does
    // nothing.
    if (previous != layer) {
        item->setParentItem(layer);
        ++m_layers[layerKey(z)].items;
        releaseLayer(previous);
    }
    // Only newly added items count: every 256th one flushes the scene's queued meta-calls.
    if (previous == nullptr && ++m_placedSincePolish >= kPolishBatch) {
        m_placedSincePolish = 0;
        QCoreApplication::sendPostedEvents(m_canvas.get(), QEvent::MetaCall);
    }
}

void ContentCanvas::deleteItem(QGraphicsItem* item) {
    // The layer is read first, so that its count can be dropped once the item is gone.
    QGraphicsItem* layer = item->parentItem();
    // The unique_ptr destroys the item and its children when this function returns.
    const std::unique_ptr<QGraphicsItem> taken = takeOffScene(item);
    releaseLayer(layer);
}

std::unique_ptr<QGraphicsItem> ContentCanvas::takeOffScene(QGraphicsItem* item) {
    m_canvas->removeItem(item);
    return std::unique_ptr<QGraphicsItem>(item);
}

qint64 ContentCanvas::layerKey(qreal z) {
    // floor keeps negative values in the right layer: z -10000 gives key -40, z 10000 gives 39,
    // and z 0 through 255 share key 0.
    return static_cast<qint64>(std::floor(z / kLayerSpan));
}

QGraphicsItem* ContentCanvas::layerFor(qreal z) {
    const qint64 key = layerKey(z);
    const auto found = m_layers.find(key);
    if (found != m_layers.end()) {
        return found->second.group;
    }
    auto* group = new QGraphicsRectItem(m_root);
    group->setPen(Qt::NoPen);
    group->setFlag(QGraphicsItem::ItemHasNoContents);
    // The group's z equals its key, so groups stack in the order of their items' z ranges, and
    // releaseLayer finds the layer again from that z.
    group->setZValue(static_cast<qreal>(key));
    m_layers.emplace(key, Layer{group, 0});
    return group;
}

// Counts an item out of its layer, and takes the layer off the canvas when it holds nothing more.
void ContentCanvas::releaseLayer(QGraphicsItem* group) {
    if (group == nullptr) {
        return;
    }
    // The group is expected to be a layer made by layerFor, whose z value is its key.
    const auto layer = m_layers.find(static_cast<qint64>(group->zValue()));
    if (--layer->second.items == 0) {
        takeOffScene(group); // and destroyed at once
        m_layers.erase(layer);
    }
}

void ContentCanvas::replaceBackground(const QImage& image) {
    if (m_imageSprite != nullptr) {
        qCDebug(lcOmbrevia, "setImage: deleting old image");
        deleteItem(m_imageSprite);
    }
    auto sprite = std::make_unique<CanvasBackgroundItem>();
    sprite->setPicture(image);
    m_imageSprite = addItem(std::move(sprite), kBackgroundZ);
    // The canvas follows the background's size; refreshImage relies on this when it tests whether
    // it may patch.
    if (m_size != image.size()) {
        setCanvasSize(image.size());
    }
}
