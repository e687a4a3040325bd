#pragma once

#include "viewer/ContentWidget.h"

#include <QGraphicsView>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <map>
#include <memory>

class CanvasBackgroundItem;
class QGraphicsItem;
class QGraphicsPixmapItem;
class QGraphicsRectItem;
class QGraphicsScene;

// A page that shows a picture as the background of a canvas, with the presenter's pointer above
// it (shared screens, co-browsing; whiteboards derive from it). The canvas is a scene of a fixed
// size, shown from its top-left corner; nothing outside it is drawn. The background lies at z
// -10000, the pointer at z 10000 and annotations in between.
class ContentCanvas : public ContentWidget {
public:
    static constexpr qreal kBackgroundZ = -10000;
    static constexpr qreal kPointerZ = 10000;
    static constexpr ushort kHiddenPosition = 0xFFFF;

    ContentCanvas();
    ~ContentCanvas() override;

    // Replaces the background by a copy of the image and gives the canvas the image's size when
    // it differs.
    void setImage(const QImage* image) override;
    // As setImage, for a picture that changed only inside `changed` since this canvas last showed
    // it: copies only that part when the background already shows this image at its size.
    void refreshImage(const QImage* image, const QRect& changed);
    void setPointer(ushort x, ushort y, unsigned char kind) override;
    QWidget* widget() override;

    void resizeCanvas(ushort width, ushort height);

    QGraphicsScene* canvas() const { return m_canvas.get(); }
    QGraphicsView* view() const { return m_view; }
    QSize canvasSize() const { return m_size; }
    // Null until the first setImage.
    CanvasBackgroundItem* imageSprite() const { return m_imageSprite; }
    // Null until the first setPointer.
    QGraphicsPixmapItem* pointerSprite() const { return m_pointerSprite; }
    int pointerKind() const { return m_pointerKind; }

protected:
    // Puts a new item on the canvas at z value `z`; the canvas owns it from then on.
    template <typename Item> Item* addItem(std::unique_ptr<Item> item, qreal z) {
        placeItem(item.get(), z);
        return item.release(); // owned by its layer from here on
    }
    // Moves an item on the canvas to z value `z`. Every kPolishBatch items newly put on the
    // canvas, the scene gets the calls it has queued for itself.
    void placeItem(QGraphicsItem* item, qreal z);
    // Takes an item placed on the canvas off it and destroys it.
    void deleteItem(QGraphicsItem* item);

private:
    // Items are grouped by their z value into layers of kLayerSpan values, stacked in z order
    // below one root that clips them to the canvas: Qt keeps each item's siblings in a list, so
    // that taking an item out costs in proportion to the number of its siblings.
    static constexpr qreal kLayerSpan = 256;
    // The scene keeps each new item in a list until its queued call polishes them; taking an item
    // off the scene searches that list, so a replay that adds thousands of items without a turn
    // of the event loop would make every deletion slower.
    static constexpr int kPolishBatch = 256;
    struct Layer {
        QGraphicsItem* group;
        int items;
    };
    static qint64 layerKey(qreal z);
    QGraphicsItem* layerFor(qreal z);
    void releaseLayer(QGraphicsItem* group);
    // Takes the item and its children off the scene, which then no longer owns them.
    std::unique_ptr<QGraphicsItem> takeOffScene(QGraphicsItem* item);

    void setCanvasSize(const QSize& size);
    void replaceBackground(const QImage& image);

    std::unique_ptr<QGraphicsScene> m_canvas;
    // The page deletes its view, before the scene, unless the stack that shows it has deleted it
    // already.
    QPointer<QGraphicsView> m_view;
    QGraphicsRectItem* m_root;        // owned by the scene
    std::map<qint64, Layer> m_layers; // by layer key; the groups are owned by the scene
    QSize m_size;
    CanvasBackgroundItem* m_imageSprite = nullptr;  // owned by the scene
    QGraphicsPixmapItem* m_pointerSprite = nullptr; // owned by the scene
    int m_pointerKind = 0;
    int m_placedSincePolish = 0;
    // The image the background was last taken from, for refreshImage.
    const QImage* m_imageSource = nullptr;
};
