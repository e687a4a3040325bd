#include "viewer/ImageFormat.h"

#include "viewer/VisibleSpans.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>
#include <QtDebug>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>
#include <vector>

namespace ImageFormat {
namespace {

constexpr int kTileSize = 16;
constexpr uchar kRawTile = 0x01;
constexpr uchar kBackgroundFollows = 0x02;
constexpr uchar kForegroundFollows = 0x04;
constexpr uchar kCountFollows = 0x08;
constexpr uchar kColouredSubrects = 0x10;

const char* const kTileBitsCheck = "(controlByte & 0x10) == 0";
const char* const kTilesInBlockCheck = "tiles inside nDataSize";
const char* const kLimitsCheck =
    "0 < width <= 16384 && 0 < height <= 16384 && width * height <= 67108864";

void reportFailedCheck(const char* check) {
    qDebug("WARNING: ImageFormat: check failed: %s", check);
}

bool fail(const char* check) {
    reportFailedCheck(check);
    return false;
}

// RGB555 to opaque QRgb with shifts and masks only, so that a row converts in vector
// registers: each 5-bit channel moves to the top of its byte, and its top 3 bits are repeated
// below it, which is (c << 3) | (c >> 2).
inline QRgb fromRgb555(unsigned value) {
    const unsigned top =
        ((value << 9) & 0xF80000u) | ((value << 6) & 0xF800u) | ((value << 3) & 0xF8u);
    return 0xFF000000u | top | ((top >> 5) & 0x070707u);
}

// Pixel values of the paletted encodings: one index byte.
struct IndexValue {
    using Pixel = uchar;
    static constexpr int kSize = 1;
    static constexpr Pixel kInitial = 0;
    static Pixel read(const uchar* bytes) { return bytes[0]; }
    static void convertRow(const uchar* source, Pixel* target, int count) {
        std::memcpy(target, source, static_cast<size_t>(count));
    }
};

// Pixel values of the 16-bit encodings: a big-endian RGB555 pair, written as opaque QRgb.
struct Rgb555Value {
    using Pixel = QRgb;
    static constexpr int kSize = 2;
    // Black, and opaque, whatever the destination's format.
    static constexpr Pixel kInitial = 0xFF000000u;
    static Pixel read(const uchar* bytes) { return fromRgb555((bytes[0] << 8) | bytes[1]); }
    static void convertRow(const uchar* source, Pixel* target, int count) {
        for (int i = 0; i < count; ++i) {
            target[i] = fromRgb555((unsigned(source[2 * i]) << 8) | source[2 * i + 1]);
        }
    }
};

// Where an own encoding keeps its fields.
struct Layout {
    enum Family { Raw, Rects, Tiles };
    Family family;
    int valueSize;      // 1: index byte; 2: RGB555 pair
    int coordinateSize; // bytes of each width, height and rectangle geometry field
    const char* sizeRule;

    int headerSize() const { return family == Rects ? 2 * coordinateSize + 2 + valueSize : 4; }
    int rectSize() const { return 4 * coordinateSize + valueSize; }
};

std::optional<Layout> layoutOf(int encoding) {
    switch (encoding) {
    case IMAGE_RAW8:
        return Layout{Layout::Raw, 1, 2, "nDataSize == width * height + 4"};
    case IMAGE_RAW16:
        return Layout{Layout::Raw, 2, 2, "nDataSize == 2 * width * height + 4"};
    case IMAGE_RECTS8_SMALL:
        return Layout{Layout::Rects, 1, 1, "nDataSize == 5 + numRects*5"};
    case IMAGE_RECTS16_SMALL:
        return Layout{Layout::Rects, 2, 1, "nDataSize == 6 + numRects*6"};
    case IMAGE_RECTS8:
        return Layout{Layout::Rects, 1, 2, "nDataSize == 7 + numRects*9"};
    case IMAGE_RECTS16:
        return Layout{Layout::Rects, 2, 2, "nDataSize == 8 + numRects*10"};
    case IMAGE_TILES8:
        return Layout{Layout::Tiles, 1, 2, "nDataSize >= 4"};
    case IMAGE_TILES16:
        return Layout{Layout::Tiles, 2, 2, "nDataSize >= 4"};
    default:
        return std::nullopt;
    }
}

const char* libraryFormat(int encoding) {
    switch (encoding) {
    case IMAGE_GIF:
        return "GIF";
    case IMAGE_PNG:
        return "PNG";
    case IMAGE_JPEG:
        return "JPEG";
    default:
        return nullptr;
    }
}

int readField(const uchar* bytes, int size) {
    return size == 1 ? bytes[0] : (bytes[0] << 8) | bytes[1];
}

struct Header {
    int width = 0;
    int height = 0;
    int numRects = 0;
};

Header readHeader(const uchar* block, const Layout& layout) {
    const int field = layout.coordinateSize;
    Header header;
    header.width = readField(block, field);
    header.height = readField(block + field, field);
    if (layout.family == Layout::Rects) {
        header.numRects = readField(block + 2 * field, 2);
    }
    return header;
}

struct Rect {
    int x;
    int y;
    int width;
    int height;
    const uchar* value;
};

Rect readRect(const uchar* block, const Layout& layout, int index) {
    const int field = layout.coordinateSize;
    const uchar* bytes = block + layout.headerSize() + index * layout.rectSize();
    return {readField(bytes, field), readField(bytes + field, field),
            readField(bytes + 2 * field, field), readField(bytes + 3 * field, field),
            bytes + 4 * field};
}

// The destination: the image's size and the block's offset in it.
struct Target {
    int imageWidth;
    int imageHeight;
    int x;
    int y;
};

bool withinLimits(const Header& header) {
    return header.width > 0 && header.height > 0 && header.width <= kMaxDimension &&
           header.height <= kMaxDimension && qint64(header.width) * header.height <= kMaxPixels;
}

bool isIndexed(QImage::Format format) {
    return format == QImage::Format_Indexed8;
}

bool isRgb32(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
           format == QImage::Format_ARGB32_Premultiplied;
}

// Paletted blocks need an Indexed8 image with a full colour table, so that no index they write
// is looked up past the table; 16-bit blocks need 32-bit pixels.
bool formatMatches(const QImage& image, const Layout& layout) {
    if (layout.valueSize == 1) {
        return isIndexed(image.format()) && image.colorCount() == 256;
    }
    return isRgb32(image.format());
}

// The destination's pixels, fetched once per block: QImage::bits() checks for sharing on every
// call.
struct Canvas {
    uchar* bits;
    qsizetype stride;

    explicit Canvas(QImage& image) : bits(image.bits()), stride(image.bytesPerLine()) {}

    template <class Pixel> Pixel* at(int x, int y) const {
        return reinterpret_cast<Pixel*>(bits + y * stride) + x;
    }
};

// Stores the first `size` bytes of `pattern` at `target`; a fixed size becomes one move.
template <std::size_t size> void store(uchar* target, const uchar* pattern) {
    std::memcpy(target, pattern, size);
}

// Fills `bytes` bytes (0 to 64) with a pattern of 64 bytes that repeats every pixel, by
// fixed-size stores that may overlap instead of a call per row: tiles and subrectangles are
// at most 16 pixels wide.
void fillShort(uchar* target, std::size_t bytes, const uchar* pattern) {
    if (bytes >= 16) {
        for (std::size_t offset = 0; offset + 16 < bytes; offset += 16) {
            store<16>(target + offset, pattern);
        }
        store<16>(target + bytes - 16, pattern);
    } else if (bytes >= 8) {
        store<8>(target, pattern);
        store<8>(target + bytes - 8, pattern);
    } else if (bytes >= 4) {
        store<4>(target, pattern);
        store<4>(target + bytes - 4, pattern);
    } else if (bytes >= 2) {
        store<2>(target, pattern);
        store<2>(target + bytes - 2, pattern);
    } else if (bytes == 1) {
        *target = *pattern;
    }
}

template <class Pixel>
void fillSpan(const Canvas& canvas, int x, int y, int width, int height, Pixel value) {
    constexpr int kShortPixels = 64 / sizeof(Pixel);
    if (width > kShortPixels) {
        for (int row = y; row < y + height; ++row) {
            std::fill_n(canvas.at<Pixel>(x, row), width, value);
        }
        return;
    }
    Pixel pattern[kShortPixels];
    std::fill_n(pattern, kShortPixels, value);
    const auto* bytes = reinterpret_cast<const uchar*>(pattern);
    for (int row = y; row < y + height; ++row) {
        fillShort(reinterpret_cast<uchar*>(canvas.at<Pixel>(x, row)), width * sizeof(Pixel), bytes);
    }
}

template <class Value>
void copyRows(const uchar* source, int width, int height, const Canvas& canvas, int x, int y) {
    using Pixel = typename Value::Pixel;
    const qsizetype sourceStride = qsizetype(width) * Value::kSize;
    for (int row = 0; row < height; ++row) {
        Value::convertRow(source + row * sourceStride, canvas.at<Pixel>(x, y + row), width);
    }
}

// The bounding box of the rectangles a block paints besides its own area.
class Extent {
public:
    void add(int x, int y, int width, int height) {
        m_left = std::min(m_left, x);
        m_top = std::min(m_top, y);
        m_right = std::max(m_right, x + width);
        m_bottom = std::max(m_bottom, y + height);
    }
    // The block's own area at (x, y) joined with the rectangles added.
    QRect around(int x, int y, const Header& header) const {
        const QRect own(x, y, header.width, header.height);
        if (m_right == INT_MIN) {
            return own;
        }
        return own | QRect(m_left, m_top, m_right - m_left, m_bottom - m_top);
    }

private:
    int m_left = INT_MAX;
    int m_top = INT_MAX;
    int m_right = INT_MIN;
    int m_bottom = INT_MIN;
};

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

// The subrectangles of a tile: `count` entries of (value when coloured, xy, wh).
struct TileSubrects {
    const uchar* bytes;
    int count;
    bool coloured;
};

struct Subrect {
    int x; // from the tile's origin, 0-15
    int y;
    int width; // 1-16
    int height;
};

template <class Value> int subrectBytes(const TileSubrects& subrects) {
    return 2 + (subrects.coloured ? Value::kSize : 0);
}

template <class Value> Subrect subrectAt(const TileSubrects& subrects, int index) {
    const uchar* bytes = subrects.bytes + index * subrectBytes<Value>(subrects) +
                         (subrects.coloured ? Value::kSize : 0);
    return {bytes[0] >> 4, bytes[0] & 15, (bytes[1] >> 4) + 1, (bytes[1] & 15) + 1};
}

template <class Value> typename Value::Pixel subrectValue(const TileSubrects& subrects, int index) {
    return Value::read(subrects.bytes + index * subrectBytes<Value>(subrects));
}

// A tile's subrectangles reach at most 31 pixels right of and below its origin.
constexpr int kWindowSize = 2 * kTileSize;
using WindowRows = std::array<quint32, kWindowSize>;

quint32 columnBits(int x, int width) {
    return quint32((quint64(1) << width) - 1) << x;
}

// Writes the pixels of `bits` in window row `row` (columns from the window's left edge).
template <class Pixel>
void writeBits(const Canvas& canvas, const QPoint& origin, int row, quint32 bits, Pixel value) {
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
Q_NEVER_INLINE void paintSubrectsWindow(const Canvas& canvas, const QRect& tile,
                                        const QPoint& blockEnd, typename Value::Pixel foreground,
                                        const TileSubrects& subrects, int first) {
    WindowRows done = pixelsPaintedLater(tile, blockEnd);
    const QPoint origin = tile.topLeft();
    if (subrects.coloured) {
        for (int i = subrects.count - 1; i >= first; --i) {
            const Subrect subrect = subrectAt<Value>(subrects, i);
            const quint32 columns = columnBits(subrect.x, subrect.width);
            const auto value = subrectValue<Value>(subrects, i);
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
        const Subrect subrect = subrectAt<Value>(subrects, i);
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
void paintTile(const Canvas& canvas, const QRect& tile, const QPoint& blockEnd,
               typename Value::Pixel background, typename Value::Pixel* foreground,
               const TileSubrects& subrects) {
    fillSpan(canvas, tile.x(), tile.y(), tile.width(), tile.height(), background);
    const int step = subrectBytes<Value>(subrects);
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
        fillSpan(canvas, tile.x() + (xy >> 4), tile.y() + (xy & 15), width, height, value);
    }
    if (subrects.coloured && subrects.count > 0) {
        *foreground = subrectValue<Value>(subrects, subrects.count - 1);
    }
}

// Walks the tiles of a tile block. Without a canvas it checks that every read stays in the
// block, every control byte is legal and every subrectangle lies in the image, and adds the
// subrectangles to `reach` when given; with one it paints a block whose check walk passed, so it
// checks nothing.
template <class Value>
bool walkTiles(const uchar* block, int size, const Header& header, const Target& target,
               const Canvas* canvas, Extent* reach = nullptr) {
    using Pixel = typename Value::Pixel;
    const bool checking = canvas == nullptr;
    BlockReader in(block, size, 4);
    const QPoint blockEnd(target.x + header.width, target.y + header.height);
    Pixel background = Value::kInitial;
    Pixel foreground = Value::kInitial;
    for (int tileTop = 0; tileTop < header.height; tileTop += kTileSize) {
        const int tileHeight = std::min(kTileSize, header.height - tileTop);
        const int originY = target.y + tileTop;
        for (int tileLeft = 0; tileLeft < header.width; tileLeft += kTileSize) {
            const int tileWidth = std::min(kTileSize, header.width - tileLeft);
            const int originX = target.x + tileLeft;
            if (checking && !in.has(1)) {
                return fail(kTilesInBlockCheck);
            }
            const uchar controlByte = in.byte();
            if (controlByte & kRawTile) {
                const qint64 rawSize = qint64(tileWidth) * tileHeight * Value::kSize;
                if (checking && !in.has(rawSize)) {
                    return fail(kTilesInBlockCheck);
                }
                const uchar* pixels = in.take(rawSize);
                if (!checking) {
                    copyRows<Value>(pixels, tileWidth, tileHeight, *canvas, originX, originY);
                }
                continue;
            }
            const bool hasBackground = controlByte & kBackgroundFollows;
            const bool hasForeground = controlByte & kForegroundFollows;
            const bool hasCount = controlByte & kCountFollows;
            const bool coloured = controlByte & kColouredSubrects;
            if (checking) {
                if (coloured && (hasForeground || !hasCount)) {
                    return fail(kTileBitsCheck);
                }
                const int valueBytes = (hasBackground + hasForeground) * Value::kSize + hasCount;
                if (!in.has(valueBytes)) {
                    return fail(kTilesInBlockCheck);
                }
            }
            if (hasBackground) {
                background = Value::read(in.take(Value::kSize));
            }
            if (hasForeground) {
                foreground = Value::read(in.take(Value::kSize));
            }
            const int count = hasCount ? in.byte() : 0;
            const int subrectSize = 2 + (coloured ? Value::kSize : 0);
            if (checking && !in.has(qint64(count) * subrectSize)) {
                return fail(kTilesInBlockCheck);
            }
            if (!checking) {
                const TileSubrects subrects{in.take(qint64(count) * subrectSize), count, coloured};
                const QRect tile(originX, originY, tileWidth, tileHeight);
                paintTile<Value>(*canvas, tile, blockEnd, background, &foreground, subrects);
                continue;
            }
            for (int i = 0; i < count; ++i) {
                if (coloured) {
                    in.take(Value::kSize);
                }
                const uchar xy = in.byte();
                const uchar wh = in.byte();
                const int x = originX + (xy >> 4);
                const int y = originY + (xy & 15);
                const int width = (wh >> 4) + 1;
                const int height = (wh & 15) + 1;
                if (x + width > target.imageWidth || y + height > target.imageHeight) {
                    return fail("subrectangle inside pImage");
                }
                if (reach != nullptr) {
                    reach->add(x, y, width, height);
                }
            }
        }
    }
    return true;
}

bool checkTiles(const uchar* block, int size, const Layout& layout, const Header& header,
                const Target& target, Extent* reach) {
    if (target.x + header.width > target.imageWidth) {
        return fail("xOffset + width <= pImage->width()");
    }
    if (target.y + header.height > target.imageHeight) {
        return fail("yOffset + height<= pImage->height()");
    }
    return layout.valueSize == 1
               ? walkTiles<IndexValue>(block, size, header, target, nullptr, reach)
               : walkTiles<Rgb555Value>(block, size, header, target, nullptr, reach);
}

qint64 requiredSize(const Layout& layout, const Header& header) {
    if (layout.family == Layout::Raw) {
        return qint64(header.width) * header.height * layout.valueSize + 4;
    }
    return layout.headerSize() + qint64(header.numRects) * layout.rectSize();
}

bool checkRawOrRects(const uchar* block, int size, const Layout& layout, const Header& header,
                     const Target& target, Extent* reach) {
    if (header.width <= 0) {
        return fail("width > 0");
    }
    if (header.height <= 0) {
        return fail("height > 0");
    }
    if (target.x + header.width > target.imageWidth) {
        return fail("xOffset + width <= pImage->width()");
    }
    if (target.y + header.height > target.imageHeight) {
        return fail("yOffset + height<= pImage->height()");
    }
    if (size != requiredSize(layout, header)) {
        return fail(layout.sizeRule);
    }
    if (layout.family == Layout::Rects) {
        for (int i = 0; i < header.numRects; ++i) {
            const Rect rect = readRect(block, layout, i);
            const int x = target.x + rect.x;
            const int y = target.y + rect.y;
            if (x + rect.width > target.imageWidth || y + rect.height > target.imageHeight) {
                return fail("rectangle inside pImage");
            }
            if (reach != nullptr && rect.width > 0 && rect.height > 0) {
                reach->add(x, y, rect.width, rect.height);
            }
        }
    }
    return true;
}

// Checks the whole block against its size and its destination; reads nothing past `size`.
// Adds the rectangles the block paints to `reach` when given.
bool checkBlock(const uchar* block, int size, const Layout& layout, const Target& target,
                Header* header, Extent* reach = nullptr) {
    if (block == nullptr || size < layout.headerSize()) {
        return fail(layout.sizeRule);
    }
    *header = readHeader(block, layout);
    if (layout.family == Layout::Tiles) {
        return checkTiles(block, size, layout, *header, target, reach);
    }
    return checkRawOrRects(block, size, layout, *header, target, reach);
}

// Copies the spans of row `from` to the `count` rows below it.
template <class Pixel>
void copySpansDown(const Canvas& canvas, const std::vector<VisibleSpans::Span>& spans, int from,
                   int count) {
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
void paintVisibleRects(const uchar* block, const Layout& layout, const Header& header,
                       const Canvas& canvas, int x, int y) {
    using Pixel = typename Value::Pixel;
    std::vector<QRect> layers{QRect(x, y, header.width, header.height)};
    std::vector<Pixel> values{Value::read(block + layout.headerSize() - Value::kSize)};
    layers.reserve(size_t(header.numRects) + 1);
    values.reserve(size_t(header.numRects) + 1);
    for (int i = 0; i < header.numRects; ++i) {
        const Rect rect = readRect(block, layout, i);
        layers.emplace_back(x + rect.x, y + rect.y, rect.width, rect.height);
        values.push_back(Value::read(rect.value));
    }
    VisibleSpans(std::move(layers))
        .forEachBand([&](int top, int height, const std::vector<VisibleSpans::Span>& spans) {
            for (const VisibleSpans::Span& span : spans) {
                fillSpan(canvas, span.x, top, span.width, 1, values[size_t(span.layer)]);
            }
            copySpansDown<Pixel>(canvas, spans, top, height - 1);
        });
}

// Rectangles that together cover no more than the block's area, as an encoder writes them,
// are painted directly in order; more (overlapping, or reaching past the block) go through the
// stack, which paints each pixel once.
template <class Value>
void paintRects(const uchar* block, const Layout& layout, const Header& header,
                const Canvas& canvas, int x, int y) {
    qint64 rectsArea = 0;
    for (int i = 0; i < header.numRects; ++i) {
        const Rect rect = readRect(block, layout, i);
        rectsArea += qint64(rect.width) * rect.height;
    }
    if (rectsArea > qint64(header.width) * header.height) {
        paintVisibleRects<Value>(block, layout, header, canvas, x, y);
        return;
    }
    const uchar* background = block + layout.headerSize() - Value::kSize;
    fillSpan(canvas, x, y, header.width, header.height, Value::read(background));
    for (int i = 0; i < header.numRects; ++i) {
        const Rect rect = readRect(block, layout, i);
        fillSpan(canvas, x + rect.x, y + rect.y, rect.width, rect.height, Value::read(rect.value));
    }
}

template <class Value>
void paintBlock(const uchar* block, int size, const Layout& layout, const Header& header,
                const Target& target, const Canvas& canvas) {
    switch (layout.family) {
    case Layout::Raw:
        copyRows<Value>(block + 4, header.width, header.height, canvas, target.x, target.y);
        break;
    case Layout::Rects:
        paintRects<Value>(block, layout, header, canvas, target.x, target.y);
        break;
    case Layout::Tiles:
        walkTiles<Value>(block, size, header, target, &canvas);
        break;
    }
}

bool decodeOwnBlock(const uchar* block, int size, const Layout& layout, QImage& image, int x, int y,
                    QRect* changed) {
    if (!formatMatches(image, layout)) {
        return fail("encoding matches the format of pImage");
    }
    const Target target{image.width(), image.height(), x, y};
    Header header;
    Extent reach;
    if (!checkBlock(block, size, layout, target, &header, changed != nullptr ? &reach : nullptr)) {
        return false;
    }
    const Canvas canvas(image);
    if (layout.valueSize == 1) {
        paintBlock<IndexValue>(block, size, layout, header, target, canvas);
    } else {
        paintBlock<Rgb555Value>(block, size, layout, header, target, canvas);
    }
    if (changed != nullptr) {
        *changed = reach.around(x, y, header);
    }
    return true;
}

// Indexed8 stays; every other format becomes 32-bit, with alpha only where the picture has it.
QImage normalised(const QImage& picture) {
    if (picture.format() == QImage::Format_Indexed8) {
        return picture;
    }
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
}

bool pictureWithinLimits(const QSize& size) {
    return withinLimits({size.width(), size.height(), 0});
}

QImage readPicture(const uchar* block, int size, const char* format) {
    if (block == nullptr || size <= 0) {
        return {};
    }
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(block), size);
    QBuffer device;
    device.setData(bytes);
    device.open(QIODevice::ReadOnly);
    QImageReader reader(&device, format);
    const QSize announced = reader.size();
    if (announced.isValid() && !pictureWithinLimits(announced)) {
        reportFailedCheck(kLimitsCheck);
        return {};
    }
    QImage picture;
    if (!reader.read(&picture)) {
        return {};
    }
    if (!pictureWithinLimits(picture.size())) {
        reportFailedCheck(kLimitsCheck);
        return {};
    }
    return normalised(picture);
}

// GIF, PNG and JPEG: a picture at (0, 0) that covers the destination replaces it; any other is
// copied into the destination at the offset, clipped, its alpha copied rather than blended.
bool decodePicture(const uchar* block, int size, int encoding, QImage& destination, int x, int y) {
    QImage picture = readPicture(block, size, libraryFormat(encoding));
    if (picture.isNull()) {
        return false;
    }
    if (x == 0 && y == 0 &&
        (destination.isNull() ||
         (picture.width() >= destination.width() && picture.height() >= destination.height()))) {
        destination = picture;
        return true;
    }
    if (destination.isNull()) {
        return false;
    }
    const QImage::Format format = picture.hasAlphaChannel() || destination.hasAlphaChannel()
                                      ? QImage::Format_ARGB32
                                      : QImage::Format_RGB32;
    if (destination.format() != format) {
        destination = destination.convertToFormat(format);
    }
    QPainter painter(&destination);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(x, y), picture.convertToFormat(format));
    return true;
}

QImage newImage(const Header& header, const Layout& layout) {
    if (layout.valueSize == 1) {
        QImage image(header.width, header.height, QImage::Format_Indexed8);
        QList<QRgb> colours(256);
        for (int i = 0; i < 256; ++i) {
            colours[i] = defaultPaletteColor(i);
        }
        image.setColorTable(colours);
        image.fill(0u);
        return image;
    }
    QImage image(header.width, header.height, QImage::Format_RGB32);
    image.fill(Rgb555Value::kInitial);
    return image;
}

bool fits(const QImage& image, const Header& header, const Layout& layout) {
    return image.width() == header.width && image.height() == header.height &&
           formatMatches(image, layout);
}

} // namespace

bool isPalettedEncoding(int encoding) {
    return encoding == IMAGE_RAW8 || encoding == IMAGE_RECTS8_SMALL || encoding == IMAGE_RECTS8 ||
           encoding == IMAGE_TILES8;
}

bool isOwnEncoding(int encoding) {
    return layoutOf(encoding).has_value();
}

QRgb rgb555ToRgb(uchar high, uchar low) {
    return fromRgb555((unsigned(high) << 8) | low);
}

QRgb defaultPaletteColor(int index) {
    static const int blueLevels[4] = {0x00, 0x55, 0xAA, 0xFF};
    static const int levels[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDA, 0xFF};
    return qRgb(levels[index & 7], levels[(index >> 3) & 7], blueLevels[(index >> 6) & 3]);
}

void fillRect8(QImage* image, int x, int y, int width, int height, uchar index) {
    if (image == nullptr || !isIndexed(image->format())) {
        return;
    }
    const QRect area = QRect(x, y, width, height) & image->rect();
    if (!area.isEmpty()) {
        fillSpan(Canvas(*image), area.x(), area.y(), area.width(), area.height(), index);
    }
}

void fillRect32(QImage* image, int x, int y, int width, int height, QRgb colour) {
    if (image == nullptr || !isRgb32(image->format())) {
        return;
    }
    const QRect area = QRect(x, y, width, height) & image->rect();
    if (!area.isEmpty()) {
        fillSpan(Canvas(*image), area.x(), area.y(), area.width(), area.height(), colour);
    }
}

Preparation prepareImage(const uchar* block, int size, int encoding, QImage& image) {
    const std::optional<Layout> layout = layoutOf(encoding);
    if (!layout) {
        image = QImage();
        return Preparation::Created;
    }
    if (block == nullptr || size < layout->headerSize()) {
        reportFailedCheck(layout->sizeRule);
        return Preparation::Rejected;
    }
    const Header header = readHeader(block, *layout);
    if (fits(image, header, *layout)) {
        return Preparation::Kept;
    }
    if (!withinLimits(header)) {
        reportFailedCheck(kLimitsCheck);
        return Preparation::Rejected;
    }
    Header checked;
    if (!checkBlock(block, size, *layout, {header.width, header.height, 0, 0}, &checked)) {
        return Preparation::Rejected;
    }
    image = newImage(header, *layout);
    return Preparation::Created;
}

bool decodeImage(const uchar* block, int nDataSize, int encoding, QImage* pImage, ushort xOffset,
                 ushort yOffset, QRect* changed) {
    if (changed != nullptr) {
        *changed = QRect();
    }
    if (pImage == nullptr) {
        return fail("pImage");
    }
    if (libraryFormat(encoding) != nullptr) {
        return decodePicture(block, nDataSize, encoding, *pImage, xOffset, yOffset);
    }
    if (pImage->isNull()) {
        return fail("!pImage->isNull()");
    }
    const std::optional<Layout> layout = layoutOf(encoding);
    if (!layout) {
        return fail("false");
    }
    return decodeOwnBlock(block, nDataSize, *layout, *pImage, xOffset, yOffset, changed);
}

} // namespace ImageFormat
