/*
 * Maps each own encoding to where its fields lie and how large a raw or rectangle block must be.
 * The layout's headerSize and rectSize give the exact byte counts that BlockCheck compares against
 * the block's size.
 */
#include "viewer/internal/BlockLayout.h"

#include "viewer/ImageFormat.h"

std::optional<BlockLayout> BlockLayout::of(int encoding) {
    using namespace ImageFormat;
    switch (encoding) {
    case IMAGE_RAW8:
        // The fields are family, value size, coordinate field size and the rule reported on a size
        // mismatch.
        return BlockLayout{Raw, 1, 2, "nDataSize == width * height + 4"};
    case IMAGE_RAW16:
        return BlockLayout{Raw, 2, 2, "nDataSize == 2 * width * height + 4"};
    case IMAGE_RECTS8_SMALL:
        return BlockLayout{Rects, 1, 1, "nDataSize == 5 + numRects*5"};
    case IMAGE_RECTS16_SMALL:
        return BlockLayout{Rects, 2, 1, "nDataSize == 6 + numRects*6"};
    case IMAGE_RECTS8:
        return BlockLayout{Rects, 1, 2, "nDataSize == 7 + numRects*9"};
    case IMAGE_RECTS16:
        return BlockLayout{Rects, 2, 2, "nDataSize == 8 + numRects*10"};
    case IMAGE_TILES8:
        return BlockLayout{Tiles, 1, 2, "nDataSize >= 4"};
    case IMAGE_TILES16:
        return BlockLayout{Tiles, 2, 2, "nDataSize >= 4"};
    default:
        return std::nullopt;
    }
}

qint64 BlockLayout::requiredSize(const Header& header) const {
    if (family == Raw) {
        // The 4 bytes are the two 2-byte dimension fields. Example: IMAGE_RAW16 at 100x50 needs 2
        // * 100 * 50 + 4 = 10004 bytes.
        return qint64(header.width) * header.height * valueSize + 4;
    }
    // Example: IMAGE_RECTS16_SMALL has a 6-byte header and 6-byte rectangles, matching its rule of
    // 6 + numRects*6.
    return headerSize() + qint64(header.numRects) * rectSize();
}
