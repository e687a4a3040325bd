#pragma once

#include <QByteArray>
#include <QRgb>

#include <optional>
#include <vector>

// Writes image blocks in every own encoding, palettes and update-rectangle records, byte by
// byte from their layouts: for tests and benchmarks. Values are index bytes for the paletted
// encodings and RGB555 words for the 16-bit ones.
class ImageBlockEncoder {
public:
    // A picture as pixel values, row by row.
    struct PixelGrid {
        int width = 0;
        int height = 0;
        std::vector<unsigned> values;

        // A picture of one value all over.
        static PixelGrid filled(int width, int height, unsigned value) {
            return PixelGrid{width, height,
                             std::vector<unsigned>(static_cast<size_t>(width) * height, value)};
        }

        unsigned at(int x, int y) const { return values[static_cast<size_t>(y) * width + x]; }
    };

    struct FilledRect {
        int x;
        int y;
        int width;
        int height;
        unsigned value;
    };

    // A subrectangle of a tile, relative to the tile; coloured when it carries its own value.
    struct Subrect {
        int x;
        int y;
        int width;
        int height;
        std::optional<unsigned> value;
    };

    // 1 for the paletted encodings, 2 for the 16-bit ones.
    static int valueSize(int encoding);
    static QByteArray value(int encoding, unsigned value);

    static QByteArray raw(int encoding, const PixelGrid& pixels);
    // IMAGE_RECTS8_SMALL, IMAGE_RECTS16_SMALL, IMAGE_RECTS8 or IMAGE_RECTS16.
    static QByteArray rects(int encoding, int width, int height, unsigned background,
                            const std::vector<FilledRect>& rects);

    // Tile blocks are the header followed by tiles; each tile function gives one tile's bytes.
    static QByteArray tilesHeader(int width, int height);
    static QByteArray rawTile(int encoding, const std::vector<unsigned>& values);
    // A tile with the given values and subrectangles; the count byte is written when there are
    // subrectangles or `withCount` asks for it. Coloured subrectangles set bit 4.
    static QByteArray tile(int encoding, std::optional<unsigned> background,
                           std::optional<unsigned> foreground, const std::vector<Subrect>& subrects,
                           bool withCount = false);
    // A whole picture in a tile encoding: solid tiles as a background, two-valued tiles as
    // background and foreground runs, others as coloured runs or raw, whichever is shorter.
    static QByteArray encodeTiles(int encoding, const PixelGrid& pixels);
    // A whole picture in a rectangle encoding: the most common value as the background and
    // one rectangle per run of other values in each row.
    static QByteArray encodeRects(int encoding, const PixelGrid& pixels);

    // The 768-byte palette: blue plane, green plane, red plane.
    static QByteArray palette(const std::vector<QRgb>& colours);
    // A 16-byte update-rectangle record; bytes 5 to 8 hold a filler that readers must ignore.
    static QByteArray updateRecord(int encoding, int x, int y, unsigned offset, unsigned size);
};
