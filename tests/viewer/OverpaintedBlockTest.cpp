// Blocks whose rectangles or subrectangles paint over each other, or past their own area, decode
// exactly as painting everything in order would: checked against a plain painter written here.
#include "viewer/ImageFormat.h"
#include "viewer/VisibleSpans.h"

#include "ImageBlockEncoder.h"
#include "ImageTestUtil.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <vector>

using namespace ImageFormat;
using namespace ImageTestUtil;
using FilledRect = ImageBlockEncoder::FilledRect;
using Subrect = ImageBlockEncoder::Subrect;

namespace {

constexpr int kRectEncodings[] = {IMAGE_RECTS8_SMALL, IMAGE_RECTS16_SMALL, IMAGE_RECTS8,
                                  IMAGE_RECTS16};
constexpr int kTileEncodings[] = {IMAGE_TILES8, IMAGE_TILES16};

QImage canvasFor(int encoding, const QSize& size) {
    return isPalettedEncoding(encoding) ? canvas8(size.width(), size.height())
                                        : canvas32(size.width(), size.height());
}

unsigned valueFor(int encoding, unsigned value) {
    return isPalettedEncoding(encoding) ? value & 0xFF : value & 0xFFFF;
}

// Paints a value the way the decoder stores it.
void paint(QImage& image, int encoding, const QRect& area, unsigned value) {
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (isPalettedEncoding(encoding)) {
                image.setPixel(x, y, value);
            } else {
                image.setPixel(x, y, rgbOf555(value));
            }
        }
    }
}

// Decodes `block` onto a canary canvas and compares every pixel with `expected`.
void expectDecodesTo(const QByteArray& block, int encoding, const QPoint& at,
                     const QImage& expected) {
    QImage image = canvasFor(encoding, expected.size());
    ASSERT_TRUE(decode(block, encoding, &image, at.x(), at.y()));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            ASSERT_EQ(image.pixel(x, y), expected.pixel(x, y)) << "at " << x << "," << y;
        }
    }
}

// ---- The stack of rectangles ----

// Paints the layers' numbers in order and counts what the spans write: the same numbers, each
// pixel at most once, nothing where no layer is.
TEST(VisibleSpans, ShowTheTopmostLayerAndWriteEachPixelOnce) {
    struct Case {
        const char* name;
        std::vector<QRect> layers;
    };
    std::vector<Case> cases = {
        {"nothing", {}},
        {"empty layers only", {QRect(0, 0, 0, 5), QRect(3, 3, 4, 0)}},
        {"identical layers", {QRect(2, 2, 5, 5), QRect(2, 2, 5, 5), QRect(2, 2, 5, 5)}},
        {"nested, the inner one first", {QRect(4, 4, 2, 2), QRect(0, 0, 10, 10)}},
        {"nested, the inner one last", {QRect(0, 0, 10, 10), QRect(4, 4, 2, 2)}},
        {"touching edges and gaps",
         {QRect(0, 0, 3, 3), QRect(3, 0, 3, 3), QRect(0, 3, 3, 3), QRect(8, 8, 2, 2)}},
        {"a cross", {QRect(0, 4, 12, 2), QRect(5, 0, 2, 12), QRect(0, 5, 12, 1)}},
        {"an empty layer between", {QRect(0, 0, 6, 6), QRect(2, 2, 0, 0), QRect(1, 1, 2, 9)}},
    };
    std::mt19937 random(21);
    for (int round = 0; round < 40; ++round) {
        std::vector<QRect> layers;
        const int count = int(random() % 60);
        for (int i = 0; i < count; ++i) {
            const int x = int(random() % 40);
            const int y = int(random() % 30);
            layers.emplace_back(x, y, int(random() % (41 - x)), int(random() % (31 - y)));
        }
        cases.push_back({"random", layers});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int> expected(40 * 30, -1);
        for (int layer = 0; layer < int(c.layers.size()); ++layer) {
            const QRect& rect = c.layers[size_t(layer)];
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    expected[size_t(y * 40 + x)] = layer;
                }
            }
        }
        std::vector<int> shown(40 * 30, -1);
        std::vector<int> writes(40 * 30, 0);
        int lastBottom = 0;
        VisibleSpans(c.layers).forEachBand(
            [&](int top, int height, const std::vector<VisibleSpans::Span>& spans) {
                EXPECT_GE(top, lastBottom);
                EXPECT_GT(height, 0);
                lastBottom = top + height;
                for (int y = top; y < top + height; ++y) {
                    for (const VisibleSpans::Span& span : spans) {
                        for (int x = span.x; x < span.x + span.width; ++x) {
                            shown[size_t(y * 40 + x)] = span.layer;
                            ++writes[size_t(y * 40 + x)];
                        }
                    }
                }
            });
        EXPECT_EQ(shown, expected);
        EXPECT_LE(*std::max_element(writes.begin(), writes.end()), 1);
    }
}

// ---- Rectangle blocks ----

struct RectsCase {
    const char* name;
    QSize block;
    QPoint at;
    QSize image;
    std::vector<FilledRect> rects; // relative to the block's origin
};

QImage paintedRects(int encoding, const RectsCase& c, unsigned background) {
    QImage image = canvasFor(encoding, c.image);
    paint(image, encoding, QRect(c.at, c.block), valueFor(encoding, background));
    for (const FilledRect& rect : c.rects) {
        paint(image, encoding, QRect(c.at.x() + rect.x, c.at.y() + rect.y, rect.width, rect.height),
              valueFor(encoding, rect.value));
    }
    return image;
}

std::vector<FilledRect> covering(const QSize& area, int count, unsigned firstValue) {
    std::vector<FilledRect> rects;
    for (int i = 0; i < count; ++i) {
        rects.push_back({0, 0, area.width(), area.height(), firstValue + unsigned(i) * 0x0421u});
    }
    return rects;
}

std::vector<RectsCase> craftedRectsCases() {
    std::vector<RectsCase> cases;
    cases.push_back({"covering rectangles, the last wins",
                     {30, 20},
                     {2, 3},
                     {40, 30},
                     covering({30, 20}, 6, 0x1234)});
    RectsCase past{"reaching past the block to the image's edges", {20, 10}, {5, 5}, {50, 40}, {}};
    past.rects = {{0, 0, 45, 35, 0x7C00},
                  {10, 5, 35, 3, 0x03E0},
                  {19, 9, 1, 1, 0x001F},
                  {30, 20, 15, 15, 0x4210},
                  {0, 0, 2, 2, 0x7FFF}};
    cases.push_back(past);
    RectsCase zero{"zero-size rectangles among covering ones", {25, 15}, {0, 0}, {25, 15}, {}};
    zero.rects = covering({25, 15}, 3, 0x0101);
    zero.rects.insert(zero.rects.begin() + 1, {{5, 5, 0, 10, 0x00AA}, {0, 3, 25, 0, 0x00BB}});
    zero.rects.push_back({24, 14, 0, 0, 0x00CC});
    cases.push_back(zero);
    RectsCase outside{"rectangles wholly outside the block", {10, 10}, {0, 0}, {60, 50}, {}};
    outside.rects = {{20, 20, 30, 25, 0x0011}, {40, 0, 20, 50, 0x0022}, {0, 30, 60, 5, 0x0033}};
    cases.push_back(outside);
    RectsCase thin{"single rows and columns over a cover", {32, 24}, {4, 0}, {40, 24}, {}};
    thin.rects = covering({32, 24}, 2, 0x2222);
    for (int i = 0; i < 24; i += 3) {
        thin.rects.push_back({i, 0, 1, 24, 0x3000u + unsigned(i)});
        thin.rects.push_back({0, i, 32, 1, 0x0300u + unsigned(i)});
    }
    cases.push_back(thin);
    RectsCase stairs{"touching and nested rectangles", {40, 40}, {1, 1}, {42, 42}, {}};
    for (int i = 0; i < 20; ++i) {
        stairs.rects.push_back({i, i, 40 - 2 * i, 40 - 2 * i, 0x0842u * unsigned(i)});
        stairs.rects.push_back({2 * i, 0, 2, 40 - i, 0x1111u + unsigned(i)});
    }
    cases.push_back(stairs);
    return cases;
}

std::vector<RectsCase> randomRectsCases(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<RectsCase> cases;
    for (int round = 0; round < 30; ++round) {
        RectsCase c{"random", {1 + int(random() % 60), 1 + int(random() % 40)}, {}, {}, {}};
        c.at = QPoint(int(random() % 10), int(random() % 10));
        c.image = QSize(c.at.x() + c.block.width() + int(random() % 30),
                        c.at.y() + c.block.height() + int(random() % 30));
        const int count = int(random() % (round % 3 == 0 ? 300 : 40));
        for (int i = 0; i < count; ++i) {
            const int x = int(random() % unsigned(c.image.width() - c.at.x()));
            const int y = int(random() % unsigned(c.image.height() - c.at.y()));
            const int width = int(random() % unsigned(c.image.width() - c.at.x() - x + 1));
            const int height = int(random() % unsigned(c.image.height() - c.at.y() - y + 1));
            c.rects.push_back({x, y, width, height, unsigned(random())});
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(OverpaintedRects, DecodeAsPaintedInOrder) {
    std::vector<RectsCase> cases = craftedRectsCases();
    const std::vector<RectsCase> random = randomRectsCases(2103);
    cases.insert(cases.end(), random.begin(), random.end());
    for (const int encoding : kRectEncodings) {
        for (const RectsCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", encoding " << encoding);
            std::vector<FilledRect> rects = c.rects;
            for (FilledRect& rect : rects) {
                rect.value = valueFor(encoding, rect.value);
            }
            const QByteArray block = ImageBlockEncoder::rects(
                encoding, c.block.width(), c.block.height(), valueFor(encoding, 0x5A5A), rects);
            expectDecodesTo(block, encoding, c.at, paintedRects(encoding, c, 0x5A5A));
        }
    }
}

// ---- Tile blocks ----

struct TileContent {
    std::optional<std::vector<unsigned>> raw;
    std::optional<unsigned> background;
    std::optional<unsigned> foreground;
    std::vector<Subrect> subrects; // all coloured or none
};

struct TilesCase {
    const char* name;
    QSize block;
    QPoint at;
    QSize image;
    std::vector<TileContent> tiles; // row by row; missing ones are empty tiles
};

QByteArray tilesBlock(int encoding, const TilesCase& c) {
    QByteArray block = ImageBlockEncoder::tilesHeader(c.block.width(), c.block.height());
    for (const TileContent& content : c.tiles) {
        if (content.raw) {
            std::vector<unsigned> values = *content.raw;
            for (unsigned& value : values) {
                value = valueFor(encoding, value);
            }
            block += ImageBlockEncoder::rawTile(encoding, values);
            continue;
        }
        std::vector<Subrect> subrects = content.subrects;
        for (Subrect& subrect : subrects) {
            if (subrect.value) {
                subrect.value = valueFor(encoding, *subrect.value);
            }
        }
        const auto masked = [&](std::optional<unsigned> value) {
            return value ? std::optional<unsigned>(valueFor(encoding, *value)) : std::nullopt;
        };
        block += ImageBlockEncoder::tile(encoding, masked(content.background),
                                         masked(content.foreground), subrects, true);
    }
    return block;
}

// Tiles left to right, top to bottom: the background fills the tile, then each subrectangle in
// order; the background and foreground carry over, a coloured subrectangle sets the foreground.
QImage paintedTiles(int encoding, const TilesCase& c) {
    QImage image = canvasFor(encoding, c.image);
    unsigned background = 0;
    unsigned foreground = 0;
    size_t next = 0;
    for (int top = 0; top < c.block.height(); top += 16) {
        for (int left = 0; left < c.block.width(); left += 16) {
            const QRect tile =
                QRect(c.at.x() + left, c.at.y() + top, 16, 16) & QRect(c.at, c.block);
            const TileContent content = next < c.tiles.size() ? c.tiles[next] : TileContent{};
            ++next;
            if (content.raw) {
                for (int i = 0; i < tile.width() * tile.height(); ++i) {
                    paint(image, encoding,
                          QRect(tile.x() + i % tile.width(), tile.y() + i / tile.width(), 1, 1),
                          valueFor(encoding, (*content.raw)[size_t(i)]));
                }
                continue;
            }
            background = valueFor(encoding, content.background.value_or(background));
            foreground = valueFor(encoding, content.foreground.value_or(foreground));
            paint(image, encoding, tile, background);
            for (const Subrect& subrect : content.subrects) {
                if (subrect.value) {
                    foreground = valueFor(encoding, *subrect.value);
                }
                paint(image, encoding,
                      QRect(tile.x() + subrect.x, tile.y() + subrect.y, subrect.width,
                            subrect.height),
                      foreground);
            }
        }
    }
    return image;
}

int tileCount(const QSize& block) {
    return ((block.width() + 15) / 16) * ((block.height() + 15) / 16);
}

std::vector<Subrect> wholeTileStack(int count, std::optional<unsigned> firstValue) {
    std::vector<Subrect> subrects;
    for (int i = 0; i < count; ++i) {
        subrects.push_back({0, 0, 16, 16,
                            firstValue
                                ? std::optional<unsigned>(*firstValue + unsigned(i) * 0x0421u)
                                : std::nullopt});
    }
    return subrects;
}

std::vector<TilesCase> craftedTilesCases() {
    std::vector<TilesCase> cases;
    TilesCase stack{"255 whole-tile subrectangles, the last wins", {32, 16}, {0, 0}, {32, 16}, {}};
    stack.tiles = {{std::nullopt, 0x0100, std::nullopt, wholeTileStack(255, 0x0007)},
                   {std::nullopt, std::nullopt, 0x0300, wholeTileStack(255, std::nullopt)}};
    cases.push_back(stack);
    // 40 x 20: tiles of 16, 16 and 8 columns and 16 and 4 rows; the image leaves room for what
    // reaches past the block.
    TilesCase spill{"spilling into later tiles and past the block", {40, 20}, {3, 2}, {80, 60}, {}};
    for (int i = 0; i < 6; ++i) {
        std::vector<Subrect> subrects = {{0, 0, 16, 16, 0x1000u + unsigned(i)},
                                         {15, 15, 16, 16, 0x2000u + unsigned(i)},
                                         {8, 3, 16, 4, 0x3000u + unsigned(i)},
                                         {2, 12, 5, 16, 0x4000u + unsigned(i)}};
        spill.tiles.push_back({std::nullopt, 0x0050u + unsigned(i), std::nullopt, subrects});
    }
    cases.push_back(spill);
    TilesCase uncoloured{"uncoloured subrectangles with the foreground carried over",
                         {40, 20},
                         {1, 1},
                         {72, 52},
                         {}};
    uncoloured.tiles = {
        {std::nullopt, 0x0010, std::nullopt, {{0, 0, 16, 16, 0x0777}, {3, 3, 9, 9, 0x0555}}},
        {std::nullopt,
         std::nullopt,
         std::nullopt,
         {{0, 0, 16, 16, {}}, {15, 0, 16, 16, {}}, {1, 1, 3, 3, {}}}},
        {std::nullopt, 0x0020, 0x0030, {{6, 6, 16, 16, {}}, {0, 0, 16, 16, {}}}},
        {std::vector<unsigned>(16 * 4, 0x0042), std::nullopt, std::nullopt, {}},
        {std::nullopt, std::nullopt, std::nullopt, {{10, 2, 16, 16, {}}, {0, 0, 16, 16, {}}}},
        {std::nullopt, std::nullopt, std::nullopt, {{7, 3, 16, 16, {}}, {0, 0, 8, 4, {}}}}};
    cases.push_back(uncoloured);
    TilesCase edge{"one narrow, short edge tile", {5, 3}, {10, 7}, {40, 30}, {}};
    edge.tiles = {{std::nullopt,
                   0x0001,
                   std::nullopt,
                   {{0, 0, 16, 16, 0x0011}, {4, 2, 16, 16, 0x0022}, {0, 0, 1, 1, 0x0033}}}};
    cases.push_back(edge);
    TilesCase few{"few subrectangles inside their tiles next to stacked ones",
                  {32, 32},
                  {0, 0},
                  {48, 48},
                  {}};
    few.tiles = {{std::nullopt, 0x0060, 0x0070, {{2, 2, 4, 4, {}}}},
                 {std::nullopt, std::nullopt, std::nullopt, wholeTileStack(3, 0x0100)},
                 {std::nullopt, std::nullopt, std::nullopt, {{0, 0, 3, 3, 0x0200}}},
                 {std::nullopt, std::nullopt, std::nullopt, {{13, 13, 16, 16, 0x0300}}}};
    cases.push_back(few);
    return cases;
}

std::vector<TilesCase> randomTilesCases(unsigned seed) {
    std::mt19937 random(seed);
    std::vector<TilesCase> cases;
    for (int round = 0; round < 30; ++round) {
        TilesCase c{"random", {1 + int(random() % 70), 1 + int(random() % 50)}, {}, {}, {}};
        c.at = QPoint(int(random() % 8), int(random() % 8));
        c.image = QSize(c.at.x() + c.block.width() + 31, c.at.y() + c.block.height() + 31);
        for (int i = 0; i < tileCount(c.block); ++i) {
            TileContent content;
            const unsigned kind = random() % 10;
            if (kind == 0) {
                const int left = (i % ((c.block.width() + 15) / 16)) * 16;
                const int top = (i / ((c.block.width() + 15) / 16)) * 16;
                const int cells =
                    std::min(16, c.block.width() - left) * std::min(16, c.block.height() - top);
                content.raw = std::vector<unsigned>(size_t(cells));
                for (unsigned& value : *content.raw) {
                    value = random();
                }
                c.tiles.push_back(content);
                continue;
            }
            if (random() % 2 == 0) {
                content.background = unsigned(random());
            }
            const bool coloured = random() % 2 == 0;
            if (!coloured && random() % 2 == 0) {
                content.foreground = unsigned(random());
            }
            const int count = int(random() % (kind == 1 ? 256 : 24));
            for (int n = 0; n < count; ++n) {
                content.subrects.push_back(
                    {int(random() % 16), int(random() % 16), 1 + int(random() % 16),
                     1 + int(random() % 16),
                     coloured ? std::optional<unsigned>(unsigned(random())) : std::nullopt});
            }
            c.tiles.push_back(content);
        }
        cases.push_back(c);
    }
    return cases;
}

TEST(OverpaintedTiles, DecodeAsPaintedInOrder) {
    std::vector<TilesCase> cases = craftedTilesCases();
    const std::vector<TilesCase> random = randomTilesCases(1803);
    cases.insert(cases.end(), random.begin(), random.end());
    for (const int encoding : kTileEncodings) {
        for (const TilesCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.name << ", encoding " << encoding);
            expectDecodesTo(tilesBlock(encoding, c), encoding, c.at, paintedTiles(encoding, c));
        }
    }
}

} // namespace
