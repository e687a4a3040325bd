/*
 * Draws a canvas's scene into a white image and finds the bounding box of the pixels that differ
 * from a background colour.
 */
#include "CanvasTestUtil.h"

#include "viewer/ContentCanvas.h"

#include <QGraphicsScene>
#include <QPainter>

namespace CanvasTestUtil {

QImage render(const ContentCanvas& canvas, QSize size) {
    if (size.isEmpty()) {
        size = canvas.canvasSize();
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(kWhite);
    QPainter painter(&image);
    const QRectF area(QPointF(0, 0), QSizeF(size));
    // Source and target are the same area, so scene coordinates map one to one onto pixels from
    // (0, 0).
    canvas.canvas()->render(&painter, area, area);
    return image;
}

QRect paintedArea(const QImage& image, QRgb background) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != background) {
                // A default QRect is null, so when no pixel differs the result stays null.
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

} // namespace CanvasTestUtil
