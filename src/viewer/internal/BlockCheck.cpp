/*
 * Checks a paletted or 16-bit own-encoding block against its size and the destination image before
 * anything is painted. passes reads the header, then sends tile blocks through a TileWalker walk
 * with a bounds-checking visitor, and raw and rectangle blocks through explicit size and rectangle
 * checks. Each failure is logged through FailedCheck with the condition that did not hold, and
 * returns false at once. The same visitor can also record the painted rectangles in a
 * PaintedExtent.
 */
#include "viewer/internal/BlockCheck.h"

#include "viewer/ImageFormat.h"
#include "viewer/internal/FailedCheck.h"
#include "viewer/internal/IndexValue.h"
#include "viewer/internal/PaintedExtent.h"
#include "viewer/internal/PixelCanvas.h"
#include "viewer/internal/Rgb555Value.h"
#include "viewer/internal/TileWalker.h"

namespace {

const char* const kLimitsCheck =
    "0 < width <= 16384 && 0 < height <= 16384 && width * height <= 67108864";

// The check walk over a tile block: every subrectangle lies in the image; each is added to
// `reach` when given.
class SubrectsInImage {
public:
    static constexpr bool kChecksLayout = true;

    SubrectsInImage(const BlockCheck::Target& target, PaintedExtent* reach)
        : m_target(target), m_reach(reach) {}

    // Raw tiles add nothing to `reach` and are not checked here.
    void rawTile(const QRect&, const uchar*) {}

    template <class Pixel, class Subrects>
    bool tile(const QRect& tile, Pixel, Pixel*, const Subrects& subrects) {
        for (int i = 0; i < subrects.count; ++i) {
            const TileWalker::Subrect subrect = subrects.at(i);
            // Subrectangle coordinates are relative to their tile. The tile rectangle already
            // carries the block's origin in the image.
            const int x = tile.x() + subrect.x;
            const int y = tile.y() + subrect.y;
            if (x + subrect.width > m_target.imageWidth ||
                y + subrect.height > m_target.imageHeight) {
                return FailedCheck::fail("subrectangle inside pImage");
            }
            if (m_reach != nullptr) {
                m_reach->add(x, y, subrect.width, subrect.height);
            }
        }
        return true;
    }

private:
    const BlockCheck::Target& m_target;
    PaintedExtent* m_reach;
};

bool checkTiles(const uchar* block, int size, const BlockLayout& layout,
                const BlockLayout::Header& header, const BlockCheck::Target& target,
                PaintedExtent* reach) {
    if (target.x + header.width > target.imageWidth) {
        return FailedCheck::fail("xOffset + width <= pImage->width()");
    }
    if (target.y + header.height > target.imageHeight) {
        return FailedCheck::fail("yOffset + height<= pImage->height()");
    }
    // Tile blocks get no exact-size check here. The walk is given `size` so it can check each tile
    // against the block.
    SubrectsInImage visitor(target, reach);
    const QPoint origin(target.x, target.y);
    return layout.valueSize == 1
               ? TileWalker::walk<IndexValue>(block, size, header, origin, visitor)
               : TileWalker::walk<Rgb555Value>(block, size, header, origin, visitor);
}

bool checkRawOrRects(const uchar* block, int size, const BlockLayout& layout,
                     const BlockLayout::Header& header, const BlockCheck::Target& target,
                     PaintedExtent* reach) {
    if (header.width <= 0) {
        return FailedCheck::fail("width > 0");
    }
    if (header.height <= 0) {
        return FailedCheck::fail("height > 0");
    }
    if (target.x + header.width > target.imageWidth) {
        return FailedCheck::fail("xOffset + width <= pImage->width()");
    }
    if (target.y + header.height > target.imageHeight) {
        return FailedCheck::fail("yOffset + height<= pImage->height()");
    }
    // The exact-size check comes before any rectangle is read, so readRect stays inside the block.
    // Example: IMAGE_RECTS8 with numRects 2 requires 7 + 2 * 9 = 25 bytes.
    if (size != layout.requiredSize(header)) {
        return FailedCheck::fail(layout.sizeRule);
    }
    if (layout.family == BlockLayout::Rects) {
        for (int i = 0; i < header.numRects; ++i) {
            const BlockLayout::Rect rect = layout.readRect(block, i);
            const int x = target.x + rect.x;
            const int y = target.y + rect.y;
            if (x + rect.width > target.imageWidth || y + rect.height > target.imageHeight) {
                return FailedCheck::fail("rectangle inside pImage");
            }
            // Zero-area rectangles pass the bounds check but do not widen `reach`.
            if (reach != nullptr && rect.width > 0 && rect.height > 0) {
                reach->add(x, y, rect.width, rect.height);
            }
        }
    }
    return true;
}

} // namespace

bool BlockCheck::passes(const uchar* block, int size, const BlockLayout& layout,
                        const Target& target, BlockLayout::Header* header, PaintedExtent* reach) {
    // A null or too-short block fails with the layout's size rule before any header byte is read.
    if (block == nullptr || size < layout.headerSize()) {
        return FailedCheck::fail(layout.sizeRule);
    }
    *header = layout.readHeader(block);
    if (layout.family == BlockLayout::Tiles) {
        return checkTiles(block, size, layout, *header, target, reach);
    }
    return checkRawOrRects(block, size, layout, *header, target, reach);
}

bool BlockCheck::withinLimits(int width, int height) {
    // The bounds are tested before the 64-bit product, and short-circuiting means an oversized or
    // non-positive side never reaches the multiplication.
    if (width > 0 && height > 0 && width <= ImageFormat::kMaxDimension &&
        height <= ImageFormat::kMaxDimension && qint64(width) * height <= ImageFormat::kMaxPixels) {
        return true;
    }
    return FailedCheck::fail(kLimitsCheck);
}

bool BlockCheck::formatMatches(const QImage& image, const BlockLayout& layout) {
    // A value size of 1 means index bytes, so the image needs all 256 palette entries. Any other
    // value size means RGB555 pairs written into 32-bit pixels.
    if (layout.valueSize == 1) {
        return PixelCanvas::isIndexed(image.format()) && image.colorCount() == 256;
    }
    return PixelCanvas::isRgb32(image.format());
}
