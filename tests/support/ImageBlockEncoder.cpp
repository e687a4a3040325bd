/*
 * Builds image blocks byte by byte: raw pixel blocks, a background with filled rectangles, and
 * blocks of 16x16 tiles, plus palettes and update records. encodeRects and encodeTiles turn a
 * PixelGrid into those layouts by taking its most common value as the background and cutting the
 * other values into one-row runs, which rects() and tile() then write. Values take one byte for
 * encodings 1, 8, 12 and 17 and two otherwise, and every integer goes out big-endian through
 * RecordingWriter::bigEndian.
 */
#include "ImageBlockEncoder.h"

#include "RecordingWriter.h"

#include <algorithm>
#include <map>

namespace {

constexpr int kTileSize = 16;

// Encodings 8 and 9 write coordinates and sizes in one byte each; field() uses two bytes for the
// rest.
bool isSmallRects(int encoding) {
    return encoding == 8 || encoding == 9;
}

bool isPaletted(int encoding) {
    return encoding == 1 || encoding == 8 || encoding == 12 || encoding == 17;
}

QByteArray field(int encoding, int value) {
    return RecordingWriter::bigEndian(static_cast<quint64>(value), isSmallRects(encoding) ? 1 : 2);
}

struct Run {
    int x;
    int y;
    int length;
    unsigned value;
};

// Runs of equal values in each row of a region, leaving out the `skip` value.
std::vector<Run> rowRuns(const ImageBlockEncoder::PixelGrid& pixels, int left, int top, int width,
                         int height, std::optional<unsigned> skip) {
    // Runs never cross a row, so each becomes a rectangle one pixel high; a row 5 5 7 7 7 5 with
    // skip 5 gives one run of 7 at left + 2, length 3.
    std::vector<Run> runs;
    for (int y = top; y < top + height; ++y) {
        int x = left;
        while (x < left + width) {
            const unsigned value = pixels.at(x, y);
            int end = x + 1;
            while (end < left + width && pixels.at(end, y) == value) {
                ++end;
            }
            if (!skip || value != *skip) {
                runs.push_back({x, y, end - x, value});
            }
            x = end;
        }
    }
    return runs;
}

unsigned mostCommon(const ImageBlockEncoder::PixelGrid& pixels, int left, int top, int width,
                    int height) {
    std::map<unsigned, int> counts;
    for (int y = top; y < top + height; ++y) {
        for (int x = left; x < left + width; ++x) {
            ++counts[pixels.at(x, y)];
        }
    }
    // Ties go to the smallest value, because the map is ordered by value and max_element keeps the
    // first maximum it meets.
    return std::max_element(counts.begin(), counts.end(),
                            [](const auto& a, const auto& b) { return a.second < b.second; })
        ->first;
}

// Subrectangles of at most 16 pixels, cut from row runs.
std::vector<ImageBlockEncoder::Subrect> subrectsOf(const std::vector<Run>& runs, int left, int top,
                                                   bool coloured) {
    std::vector<ImageBlockEncoder::Subrect> subrects;
    for (const Run& run : runs) {
        const std::optional<unsigned> value =
            coloured ? std::optional<unsigned>(run.value) : std::nullopt;
        // Coordinates become tile-relative; uncoloured subrectangles take the tile's foreground
        // instead of a value of their own.
        subrects.push_back({run.x - left, run.y - top, run.length, 1, value});
    }
    return subrects;
}

} // namespace

int ImageBlockEncoder::valueSize(int encoding) {
    return isPaletted(encoding) ? 1 : 2;
}

QByteArray ImageBlockEncoder::value(int encoding, unsigned value) {
    return RecordingWriter::bigEndian(value, valueSize(encoding));
}

// Width and height take two bytes each whatever the encoding, then the values follow row by row.
QByteArray ImageBlockEncoder::raw(int encoding, const PixelGrid& pixels) {
    QByteArray block = RecordingWriter::bigEndian(static_cast<quint64>(pixels.width), 2) +
                       RecordingWriter::bigEndian(static_cast<quint64>(pixels.height), 2);
    for (unsigned pixel : pixels.values) {
        block += value(encoding, pixel);
    }
    return block;
}

QByteArray ImageBlockEncoder::rects(int encoding, int width, int height, unsigned background,
                                    const std::vector<FilledRect>& rects) {
    // The rectangle count always takes two bytes, unlike the coordinate fields.
    QByteArray block = field(encoding, width) + field(encoding, height) +
                       RecordingWriter::bigEndian(rects.size(), 2) + value(encoding, background);
    for (const FilledRect& rect : rects) {
        block += field(encoding, rect.x) + field(encoding, rect.y) + field(encoding, rect.width) +
                 field(encoding, rect.height) + value(encoding, rect.value);
    }
    return block;
}

QByteArray ImageBlockEncoder::tilesHeader(int width, int height) {
    return RecordingWriter::bigEndian(static_cast<quint64>(width), 2) +
           RecordingWriter::bigEndian(static_cast<quint64>(height), 2);
}

QByteArray ImageBlockEncoder::rawTile(int encoding, const std::vector<unsigned>& values) {
    // Control byte 0x01 marks a raw tile: every pixel's value follows, with no background or
    // subrectangles.
    QByteArray bytes(1, '\x01');
    for (unsigned pixel : values) {
        bytes += value(encoding, pixel);
    }
    return bytes;
}

QByteArray ImageBlockEncoder::tile(int encoding, std::optional<unsigned> background,
                                   std::optional<unsigned> foreground,
                                   const std::vector<Subrect>& subrects, bool withCount) {
    const bool hasCount = withCount || !subrects.empty();
    // Only the first subrectangle decides whether all of them carry values; a missing value is
    // then written as 0.
    const bool coloured = !subrects.empty() && subrects.front().value.has_value();
    // Example: a background, a foreground and three subrectangles give 0x02 | 0x04 | 0x08 = 0x0E.
    const uchar control = (background ? 0x02 : 0) | (foreground ? 0x04 : 0) |
                          (hasCount ? 0x08 : 0) | (coloured ? 0x10 : 0);
    QByteArray bytes(1, static_cast<char>(control));
    if (background) {
        bytes += value(encoding, *background);
    }
    if (foreground) {
        bytes += value(encoding, *foreground);
    }
    if (hasCount) {
        bytes += static_cast<char>(subrects.size());
    }
    for (const Subrect& subrect : subrects) {
        if (coloured) {
            bytes += value(encoding, subrect.value.value_or(0));
        }
        // Position and size share a byte each, four bits apiece, so x and y must be below 16 and
        // width and height from 1 to 16; (3, 5) sized 4 by 1 gives 0x35 then 0x30.
        bytes += static_cast<char>((subrect.x << 4) | subrect.y);
        bytes += static_cast<char>(((subrect.width - 1) << 4) | (subrect.height - 1));
    }
    return bytes;
}

QByteArray ImageBlockEncoder::encodeTiles(int encoding, const PixelGrid& pixels) {
    QByteArray block = tilesHeader(pixels.width, pixels.height);
    // Tiles go row by row, left to right; edge tiles are cut short, so a 40-pixel width gives
    // tiles 16, 16 and 8 wide.
    for (int top = 0; top < pixels.height; top += kTileSize) {
        const int height = std::min(kTileSize, pixels.height - top);
        for (int left = 0; left < pixels.width; left += kTileSize) {
            const int width = std::min(kTileSize, pixels.width - left);
            const unsigned background = mostCommon(pixels, left, top, width, height);
            const std::vector<Run> runs = rowRuns(pixels, left, top, width, height, background);
            // True when every non-background run has the same value, so the tile holds exactly two
            // values; it is only used once runs is known not to be empty.
            const bool twoValued = std::all_of(runs.begin(), runs.end(), [&](const Run& run) {
                return run.value == runs.front().value;
            });
            // Stays empty when there are more than 255 runs, since the count byte cannot hold
            // them, and the raw tile is used then.
            QByteArray encoded;
            if (runs.empty()) {
                encoded = tile(encoding, background, std::nullopt, {});
            } else if (twoValued && runs.size() <= 255) {
                encoded = tile(encoding, background, runs.front().value,
                               subrectsOf(runs, left, top, false));
            } else if (runs.size() <= 255) {
                encoded =
                    tile(encoding, background, std::nullopt, subrectsOf(runs, left, top, true));
            }
            std::vector<unsigned> values;
            for (int y = top; y < top + height; ++y) {
                for (int x = left; x < left + width; ++x) {
                    values.push_back(pixels.at(x, y));
                }
            }
            const QByteArray rawEncoded = rawTile(encoding, values);
            // Raw wins only when strictly shorter; a tie keeps the run encoding.
            block += encoded.isEmpty() || rawEncoded.size() < encoded.size() ? rawEncoded : encoded;
        }
    }
    return block;
}

QByteArray ImageBlockEncoder::encodeRects(int encoding, const PixelGrid& pixels) {
    const unsigned background = mostCommon(pixels, 0, 0, pixels.width, pixels.height);
    std::vector<FilledRect> filled;
    // Runs are not merged across rows, so a 3-by-3 square of one foreground value becomes three
    // rectangles.
    for (const Run& run : rowRuns(pixels, 0, 0, pixels.width, pixels.height, background)) {
        filled.push_back({run.x, run.y, run.length, 1, run.value});
    }
    return rects(encoding, pixels.width, pixels.height, background, filled);
}

QByteArray ImageBlockEncoder::palette(const std::vector<QRgb>& colours) {
    QByteArray bytes(768, '\0');
    // Colours past the 256th are dropped and missing entries stay zero; entry n sits at n, 256 + n
    // and 512 + n.
    for (size_t n = 0; n < colours.size() && n < 256; ++n) {
        bytes[static_cast<qsizetype>(n)] = static_cast<char>(qBlue(colours[n]));
        bytes[static_cast<qsizetype>(256 + n)] = static_cast<char>(qGreen(colours[n]));
        bytes[static_cast<qsizetype>(512 + n)] = static_cast<char>(qRed(colours[n]));
    }
    return bytes;
}

QByteArray ImageBlockEncoder::updateRecord(int encoding, int x, int y, unsigned offset,
                                           unsigned size) {
    // 1 + 2 + 2 + 4 + 4 + 3 = 16 bytes: encoding, x, y, the four filler bytes, offset and size.
    return RecordingWriter::bigEndian(static_cast<quint64>(encoding), 1) +
           RecordingWriter::bigEndian(static_cast<quint64>(x), 2) +
           RecordingWriter::bigEndian(static_cast<quint64>(y), 2) +
           QByteArray("\xDE\xAD\xBE\xEF", 4) + RecordingWriter::bigEndian(offset, 4) +
           RecordingWriter::bigEndian(size, 3);
}
