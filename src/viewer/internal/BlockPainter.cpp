/*
 * Paints a checked own-encoding block into a QImage through a PixelCanvas. paint chooses
 * IndexValue or RGB555 handling by value size. paintFamily then chooses copying raw rows, painting
 * rectangles, or walking tiles, so each pixel type is settled at compile time.
 */
#include "viewer/internal/BlockPainter.h"

#include "viewer/internal/IndexValue.h"
#include "viewer/internal/PixelCanvas.h"
#include "viewer/internal/RectsPainter.h"
#include "viewer/internal/Rgb555Value.h"
#include "viewer/internal/TilePainter.h"

namespace {

template <class Value>
void paintFamily(const uchar* block, int size, const BlockLayout& layout,
                 const BlockLayout::Header& header, const PixelCanvas& canvas, int x, int y) {
    switch (layout.family) {
    case BlockLayout::Raw:
        // Raw pixel values start right after the 4-byte width and height header.
        canvas.copyRows<Value>(block + 4, header.width, header.height, x, y);
        break;
    case BlockLayout::Rects:
        RectsPainter::paint<Value>(block, layout, header, canvas, x, y);
        break;
    case BlockLayout::Tiles:
        // Only tile blocks need `size`, because their length is not fixed by the header.
        TilePainter::paint<Value>(block, size, header, QPoint(x, y), canvas);
        break;
    }
}

} // namespace

void BlockPainter::paint(const uchar* block, int size, const BlockLayout& layout,
                         const BlockLayout::Header& header, QImage& image, int x, int y) {
    const PixelCanvas canvas(image);
    if (layout.valueSize == 1) {
        paintFamily<IndexValue>(block, size, layout, header, canvas, x, y);
    } else {
        paintFamily<Rgb555Value>(block, size, layout, header, canvas, x, y);
    }
}
