#include "viewer/internal/TilePainter.h"

#include "viewer/internal/IndexValue.h"
#include "viewer/internal/PixelCanvas.h"
#include "viewer/internal/Rgb555Value.h"
#include "viewer/internal/TileWalker.h"

#include <QRect>

#include <algorithm>
#include <array>

namespace {

// A tile's subrectangles reach at most 31 pixels right of and below its origin.
constexpr int kWindowSize = 2 * TileWalker::kTileSize;
using WindowRows = std::array<quint32, kWindowSize>;

quint32 columnBits(int x, int width) {
    return quint32((quint64(1) << width) - 1) << x;
}

// Writes the pixels of `bits` in window row `row` (columns from the window's left edge).
template <class Pixel>
void writeBits(const PixelCanvas& canvas, const QPoint& origin, int row, quint32 bits,
               Pixel value) {
    quint64 rest = bits;
    while (rest != 0) {
        const int start = qCountTrailingZeroBits(rest);
        const int length = qCountTrailingZeroBits(~(rest >> start));
        std::fill_n(canvas.at<Pixel>(origin.x() + start, origin.y() + row), length, value);
        rest &= ~(((quint64(1) << length) - 1) << start);
    }
}

// The tile's pixels that its own painting decides for good: its own area and what its
// subrectangles reach past the block's right or bottom edge. Later tiles paint the rest of the
// block over, so those pixels start as done.
WindowRows pixelsPaintedLater(const QRect& tile, const QPoint& blockEnd) {
    WindowRows done{};
    const int blockColumns = std::clamp(blockEnd.x() - tile.x(), 0, kWindowSize);
    for (int row = 0; row < kWindowSize && tile.y() + row < blockEnd.y(); ++row) {
        const quint32 own = row < tile.height() ? columnBits(0, tile.width()) : 0;
        done[size_t(row)] = columnBits(0, blockColumns) & ~own;
    }
    return done;
}

// Paints subrectangles `first` to the last over what the tile has so far, as they end up: they
// are taken last first and each writes only the pixels nothing after it covers, uncoloured ones
// together, as they share one value. Each pixel of the window is written at most once.
template <class Value>
Q_NEVER_INLINE void paintSubrectsWindow(const PixelCanvas& canvas, const QRect& tile,
                                        const QPoint& blockEnd, typename Value::Pixel foreground,
                                        const TileWalker::Subrects<Value>& subrects, int first) {
    WindowRows done = pixelsPaintedLater(tile, blockEnd);
    const QPoint origin = tile.topLeft();
    if (subrects.coloured) {
        for (int i = subrects.count - 1; i >= first; --i) {
            const TileWalker::Subrect subrect = subrects.at(i);
            const quint32 columns = columnBits(subrect.x, subrect.width);
            const auto value = subrects.value(i);
            for (int row = subrect.y; row < subrect.y + subrect.height; ++row) {
                const quint32 fresh = columns & ~done[size_t(row)];
                if (fresh != 0) {
                    writeBits(canvas, origin, row, fresh, value);
                    done[size_t(row)] |= fresh;
                }
            }
        }
        return;
    }
    WindowRows covered{};
    for (int i = first; i < subrects.count; ++i) {
        const TileWalker::Subrect subrect = subrects.at(i);
        const quint32 columns = columnBits(subrect.x, subrect.width);
        for (int row = subrect.y; row < subrect.y + subrect.height; ++row) {
            covered[size_t(row)] |= columns;
        }
    }
    for (int row = 0; row < kWindowSize; ++row) {
        const quint32 fresh = covered[size_t(row)] & ~done[size_t(row)];
        if (fresh != 0) {
            writeBits(canvas, origin, row, fresh, foreground);
        }
    }
}

// Paints one tile that is not raw: the background, then the subrectangles in order. They are
// painted directly while together they cover no more than the tile's area, which is all an
// encoder writes; once they would cover more (they overlap), the rest go through the window,
// which writes each pixel once. Gives the foreground that follows the tile.
template <class Value>
void paintTile(const PixelCanvas& canvas, const QRect& tile, const QPoint& blockEnd,
               typename Value::Pixel background, typename Value::Pixel* foreground,
               const TileWalker::Subrects<Value>& subrects) {
    canvas.fill(tile.x(), tile.y(), tile.width(), tile.height(), background);
    const int step = subrects.entrySize();
    const int valueBytes = subrects.coloured ? Value::kSize : 0;
    int areaLeft = tile.width() * tile.height();
    typename Value::Pixel value = *foreground;
    const uchar* bytes = subrects.bytes;
    for (int i = 0; i < subrects.count; ++i, bytes += step) {
        const uchar xy = bytes[valueBytes];
        const uchar wh = bytes[valueBytes + 1];
        const int width = (wh >> 4) + 1;
        const int height = (wh & 15) + 1;
        areaLeft -= width * height;
        if (areaLeft < 0) {
            paintSubrectsWindow<Value>(canvas, tile, blockEnd, value, subrects, i);
            break;
        }
        if (subrects.coloured) {
            value = Value::read(bytes);
        }
        canvas.fill(tile.x() + (xy >> 4), tile.y() + (xy & 15), width, height, value);
    }
    if (subrects.coloured && subrects.count > 0) {
        *foreground = subrects.value(subrects.count - 1);
    }
}

// The painting walk over a tile block.
template <class Value> class TilesOnCanvas {
public:
    using Pixel = typename Value::Pixel;
    static constexpr bool kChecksLayout = false;

    TilesOnCanvas(const PixelCanvas& canvas, const QPoint& blockEnd)
        : m_canvas(canvas), m_blockEnd(blockEnd) {}

    void rawTile(const QRect& tile, const uchar* values) {
        m_canvas.copyRows<Value>(values, tile.width(), tile.height(), tile.x(), tile.y());
    }

    bool tile(const QRect& tile, Pixel background, Pixel* foreground,
              const TileWalker::Subrects<Value>& subrects) {
        paintTile<Value>(m_canvas, tile, m_blockEnd, background, foreground, subrects);
        return true;
    }

private:
    const PixelCanvas& m_canvas;
    QPoint m_blockEnd;
};

} // namespace

template <class Value>
void TilePainter::paint(const uchar* block, int size, const BlockLayout::Header& header,
                        const QPoint& origin, const PixelCanvas& canvas) {
    TilesOnCanvas<Value> visitor(canvas, origin + QPoint(header.width, header.height));
    TileWalker::walk<Value>(block, size, header, origin, visitor);
}

template void TilePainter::paint<IndexValue>(const uchar*, int, const BlockLayout::Header&,
                                             const QPoint&, const PixelCanvas&);
template void TilePainter::paint<Rgb555Value>(const uchar*, int, const BlockLayout::Header&,
                                              const QPoint&, const PixelCanvas&);
