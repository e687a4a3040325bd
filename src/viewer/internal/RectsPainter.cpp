#include "viewer/internal/RectsPainter.h"

#include "viewer/VisibleSpans.h"
#include "viewer/internal/IndexValue.h"
#include "viewer/internal/PixelCanvas.h"
#include "viewer/internal/Rgb555Value.h"

#include <cstring>
#include <vector>

namespace {

// Copies the spans of row `from` to the `count` rows below it.
template <class Pixel>
void copySpansDown(const PixelCanvas& canvas, const std::vector<VisibleSpans::Span>& spans,
                   int from, int count) {
    size_t first = 0;
    while (first < spans.size()) {
        size_t last = first + 1;
        while (last < spans.size() && spans[last].x == spans[last - 1].x + spans[last - 1].width) {
            ++last;
        }
        const int x = spans[first].x;
        const size_t bytes = size_t(spans[last - 1].x + spans[last - 1].width - x) * sizeof(Pixel);
        const Pixel* source = canvas.at<Pixel>(x, from);
        for (int row = from + 1; row <= from + count; ++row) {
            std::memcpy(canvas.at<Pixel>(x, row), source, bytes);
        }
        first = last;
    }
}

// The background and the rectangles as a stack: each pixel is written once, with the value of
// the last rectangle over it, and each band of rows with the same spans is painted once and
// copied down.
template <class Value>
void paintVisibleRects(const uchar* block, const BlockLayout& layout,
                       const BlockLayout::Header& header, const PixelCanvas& canvas, int x, int y) {
    using Pixel = typename Value::Pixel;
    std::vector<QRect> layers{QRect(x, y, header.width, header.height)};
    std::vector<Pixel> values{Value::read(block + layout.headerSize() - Value::kSize)};
    layers.reserve(size_t(header.numRects) + 1);
    values.reserve(size_t(header.numRects) + 1);
    for (int i = 0; i < header.numRects; ++i) {
        const BlockLayout::Rect rect = layout.readRect(block, i);
        layers.emplace_back(x + rect.x, y + rect.y, rect.width, rect.height);
        values.push_back(Value::read(rect.value));
    }
    VisibleSpans(std::move(layers))
        .forEachBand([&](int top, int height, const std::vector<VisibleSpans::Span>& spans) {
            for (const VisibleSpans::Span& span : spans) {
                canvas.fill(span.x, top, span.width, 1, values[size_t(span.layer)]);
            }
            copySpansDown<Pixel>(canvas, spans, top, height - 1);
        });
}

} // namespace

// Rectangles that together cover no more than the block's area, as an encoder writes them,
// are painted directly in order; more (overlapping, or reaching past the block) go through the
// stack, which paints each pixel once.
template <class Value>
void RectsPainter::paint(const uchar* block, const BlockLayout& layout,
                         const BlockLayout::Header& header, const PixelCanvas& canvas, int x,
                         int y) {
    qint64 rectsArea = 0;
    for (int i = 0; i < header.numRects; ++i) {
        const BlockLayout::Rect rect = layout.readRect(block, i);
        rectsArea += qint64(rect.width) * rect.height;
    }
    if (rectsArea > qint64(header.width) * header.height) {
        paintVisibleRects<Value>(block, layout, header, canvas, x, y);
        return;
    }
    const uchar* background = block + layout.headerSize() - Value::kSize;
    canvas.fill(x, y, header.width, header.height, Value::read(background));
    for (int i = 0; i < header.numRects; ++i) {
        const BlockLayout::Rect rect = layout.readRect(block, i);
        canvas.fill(x + rect.x, y + rect.y, rect.width, rect.height, Value::read(rect.value));
    }
}

template void RectsPainter::paint<IndexValue>(const uchar*, const BlockLayout&,
                                              const BlockLayout::Header&, const PixelCanvas&, int,
                                              int);
template void RectsPainter::paint<Rgb555Value>(const uchar*, const BlockLayout&,
                                               const BlockLayout::Header&, const PixelCanvas&, int,
                                               int);
