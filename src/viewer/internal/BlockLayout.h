#pragma once

#include "archive/BigEndian.h"

#include <QtGlobal>

#include <optional>

// Where an own encoding keeps its fields, all big-endian: a raw block is width, height and the
// pixel values row by row; a rectangle block is width, height, the count of rectangles, the
// background value and the rectangles (x, y, width, height, value); a tile block is width and
// height followed by its tiles (see TileWalker).
class BlockLayout {
public:
    enum Family { Raw, Rects, Tiles };

    struct Header {
        int width = 0;
        int height = 0;
        int numRects = 0;
    };

    // A rectangle of a rectangle block, from the block's origin.
    struct Rect {
        int x;
        int y;
        int width;
        int height;
        const uchar* value;
    };

    // The layout of an own encoding; none for any other encoding.
    static std::optional<BlockLayout> of(int encoding);

    Family family;
    int valueSize;        // 1: index byte; 2: RGB555 pair
    int coordinateSize;   // bytes of each width, height and rectangle geometry field
    const char* sizeRule; // the check a block of the wrong size fails

    int headerSize() const { return family == Rects ? 2 * coordinateSize + 2 + valueSize : 4; }
    int rectSize() const { return 4 * coordinateSize + valueSize; }
    // The size a raw or rectangle block with this header has.
    qint64 requiredSize(const Header& header) const;

    // Reads the header of a block of at least headerSize() bytes.
    Header readHeader(const uchar* block) const {
        const int field = coordinateSize;
        Header header;
        header.width = readField(block, field);
        header.height = readField(block + field, field);
        if (family == Rects) {
            header.numRects = readField(block + 2 * field, 2);
        }
        return header;
    }

    // Reads rectangle `index` of a block whose size was checked.
    Rect readRect(const uchar* block, int index) const {
        const int field = coordinateSize;
        const uchar* bytes = block + headerSize() + index * rectSize();
        return {readField(bytes, field), readField(bytes + field, field),
                readField(bytes + 2 * field, field), readField(bytes + 3 * field, field),
                bytes + 4 * field};
    }

private:
    static int readField(const uchar* bytes, int size) {
        return static_cast<int>(readBigEndianUnsigned(size, bytes, 0));
    }
};
