#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

class ContentCanvas;

// Helpers for the tests of the content pages: what a canvas shows, as pixels.
namespace CanvasTestUtil {

constexpr QRgb kWhite = 0xFFFFFFFFu;

// The canvas's scene drawn into a white RGB32 image of `size` (the canvas's own size when
// empty), the canvas's top-left corner at (0, 0).
QImage render(const ContentCanvas& canvas, QSize size = QSize());
// The pixels of `image` inside `area` that differ from `background`, as their bounding rectangle
// (null when there are none).
QRect paintedArea(const QImage& image, QRgb background = kWhite);

} // namespace CanvasTestUtil
