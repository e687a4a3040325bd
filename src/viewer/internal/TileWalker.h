#pragma once

#include "viewer/internal/BlockLayout.h"
#include "viewer/internal/FailedCheck.h"

#include <QRect>

#include <algorithm>

// The tiles of a tile block: after its 4-byte header, the block's area in tiles of 16 x 16 pixels
// (narrower or lower at its right and bottom edges), row by row. Each tile starts with a control
// byte: raw pixel values follow it, or, as its bits say, a new background value, a new foreground
// value, a count of subrectangles and the subrectangles, each (value when coloured, xy, wh).
// Background and foreground carry over from tile to tile.
class TileWalker {
public:
    static constexpr int kTileSize = 16;

    struct Subrect {
        int x; // from the tile's origin, 0-15
        int y;
        int width; // 1-16
        int height;
    };

    // The subrectangles of a tile: `count` entries of (value when coloured, xy, wh).
    template <class Value> struct Subrects {
        const uchar* bytes;
        int count;
        bool coloured;

        static int entrySize(bool coloured) { return 2 + (coloured ? Value::kSize : 0); }
        int entrySize() const { return entrySize(coloured); }
        Subrect at(int index) const {
            const uchar* entry = bytes + index * entrySize() + (coloured ? Value::kSize : 0);
            return {entry[0] >> 4, entry[0] & 15, (entry[1] >> 4) + 1, (entry[1] & 15) + 1};
        }
        typename Value::Pixel value(int index) const {
            return Value::read(bytes + index * entrySize());
        }
    };

    // Hands each tile of the block, placed at `origin`, to `visitor`:
    //   visitor.rawTile(const QRect& tile, const uchar* values)
    //   bool visitor.tile(const QRect& tile, Pixel background, Pixel* foreground,
    //                     const Subrects<Value>& subrects)
    // where a tile may update the foreground and false from it ends the walk. When
    // Visitor::kChecksLayout, the walk checks that every read stays in the block and every control
    // byte is legal, and gives false, reported, when one fails; otherwise it checks nothing, for a
    // block whose checking walk passed.
    template <class Value, class Visitor>
    static bool walk(const uchar* block, int size, const BlockLayout::Header& header,
                     const QPoint& origin, Visitor& visitor) {
        using Pixel = typename Value::Pixel;
        constexpr bool checking = Visitor::kChecksLayout;
        BlockReader in(block, size, 4);
        Pixel background = Value::kInitial;
        Pixel foreground = Value::kInitial;
        for (int tileTop = 0; tileTop < header.height; tileTop += kTileSize) {
            const int tileHeight = std::min(kTileSize, header.height - tileTop);
            for (int tileLeft = 0; tileLeft < header.width; tileLeft += kTileSize) {
                const QRect tile(origin.x() + tileLeft, origin.y() + tileTop,
                                 std::min(kTileSize, header.width - tileLeft), tileHeight);
                if (checking && !in.has(1)) {
                    return FailedCheck::fail(kTilesInBlockCheck);
                }
                const uchar controlByte = in.byte();
                if (controlByte & kRawTile) {
                    const qint64 rawSize = qint64(tile.width()) * tile.height() * Value::kSize;
                    if (checking && !in.has(rawSize)) {
                        return FailedCheck::fail(kTilesInBlockCheck);
                    }
                    visitor.rawTile(tile, in.take(rawSize));
                    continue;
                }
                const bool hasBackground = controlByte & kBackgroundFollows;
                const bool hasForeground = controlByte & kForegroundFollows;
                const bool hasCount = controlByte & kCountFollows;
                const bool coloured = controlByte & kColouredSubrects;
                if (checking) {
                    if (coloured && (hasForeground || !hasCount)) {
                        return FailedCheck::fail(kTileBitsCheck);
                    }
                    const int valueBytes =
                        (hasBackground + hasForeground) * Value::kSize + hasCount;
                    if (!in.has(valueBytes)) {
                        return FailedCheck::fail(kTilesInBlockCheck);
                    }
                }
                if (hasBackground) {
                    background = Value::read(in.take(Value::kSize));
                }
                if (hasForeground) {
                    foreground = Value::read(in.take(Value::kSize));
                }
                const int count = hasCount ? in.byte() : 0;
                const qint64 subrectsSize = qint64(count) * Subrects<Value>::entrySize(coloured);
                if (checking && !in.has(subrectsSize)) {
                    return FailedCheck::fail(kTilesInBlockCheck);
                }
                const Subrects<Value> subrects{in.take(subrectsSize), count, coloured};
                if (!visitor.tile(tile, background, &foreground, subrects)) {
                    return false;
                }
            }
        }
        return true;
    }

private:
    static constexpr uchar kRawTile = 0x01;
    static constexpr uchar kBackgroundFollows = 0x02;
    static constexpr uchar kForegroundFollows = 0x04;
    static constexpr uchar kCountFollows = 0x08;
    static constexpr uchar kColouredSubrects = 0x10;

    static constexpr const char* kTileBitsCheck = "(controlByte & 0x10) == 0";
    static constexpr const char* kTilesInBlockCheck = "tiles inside nDataSize";

    // Reads a block from its front, never past its size.
    class BlockReader {
    public:
        BlockReader(const uchar* data, qint64 size, qint64 position)
            : m_data(data), m_size(size), m_position(position) {}

        bool has(qint64 count) const { return count <= m_size - m_position; }
        uchar byte() { return m_data[m_position++]; }
        const uchar* take(qint64 count) {
            const uchar* bytes = m_data + m_position;
            m_position += count;
            return bytes;
        }

    private:
        const uchar* m_data;
        qint64 m_size;
        qint64 m_position;
    };
};
