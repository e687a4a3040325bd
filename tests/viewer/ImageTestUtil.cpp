/*
 * Implements the shared helpers of the image tests: canary canvases, byte-array building, a decode
 * wrapper using exact buffers, a reference RGB555 conversion, expected images and seeded pattern
 * grids. expectedImage and patternGrid both switch on isPalettedEncoding, so 8-bit grids hold
 * indices below 256 and 16-bit ones colours below 0x8000.
 */
#include "ImageTestUtil.h"

#include "viewer/ImageFormat.h"

#include <QList>

#include <random>

namespace ImageTestUtil {

QImage canvas8(int width, int height) {
    QImage image(width, height, QImage::Format_Indexed8);
    // All 256 entries are set, since the decoder refuses an 8-bit destination with a shorter
    // table.
    QList<QRgb> colours(256);
    for (int i = 0; i < 256; ++i) {
        colours[i] = ImageFormat::defaultPaletteColor(i);
    }
    image.setColorTable(colours);
    image.fill(kCanaryIndex);
    return image;
}

QImage canvas32(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(kCanaryColour);
    return image;
}

// Each int is cast to char, so 0 to 255 become single bytes and larger values keep only their low
// eight bits.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values) {
        result += static_cast<char>(value);
    }
    return result;
}

bool decode(const QByteArray& block, int encoding, QImage* image, int x, int y) {
    const std::vector<uchar> exact(block.begin(), block.end());
    // An empty block passes nullptr with size 0; x and y are cast to ushort, so negative offsets
    // would wrap to large ones.
    return ImageFormat::decodeImage(exact.empty() ? nullptr : exact.data(),
                                    static_cast<int>(exact.size()), encoding, image,
                                    static_cast<ushort>(x), static_cast<ushort>(y));
}

QRgb rgbOf555(unsigned value) {
    // Each 5-bit channel is widened to 8 bits by repeating its top bits: 31 gives 255 and 16 gives
    // 132; bit 15 is never read.
    const auto expand = [](unsigned channel) { return int((channel << 3) | (channel >> 2)); };
    return qRgb(expand((value >> 10) & 31), expand((value >> 5) & 31), expand(value & 31));
}

QImage expectedImage(int encoding, const ImageBlockEncoder::PixelGrid& grid) {
    const bool paletted = ImageFormat::isPalettedEncoding(encoding);
    QImage image = paletted ? canvas8(grid.width, grid.height) : canvas32(grid.width, grid.height);
    for (int y = 0; y < grid.height; ++y) {
        for (int x = 0; x < grid.width; ++x) {
            if (paletted) {
                image.setPixel(x, y, grid.at(x, y));
            } else {
                image.setPixel(x, y, rgbOf555(grid.at(x, y)));
            }
        }
    }
    return image;
}

ImageBlockEncoder::PixelGrid patternGrid(int encoding, int width, int height, unsigned seed) {
    // Paletted grids take values below 256 and 16-bit ones below 0x8000, so bit 15 is always clear
    // here.
    const unsigned range = ImageFormat::isPalettedEncoding(encoding) ? 256 : 0x8000;
    std::mt19937 random(seed);
    ImageBlockEncoder::PixelGrid grid{width, height, {}};
    grid.values.reserve(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Flat areas of 7 and 200 in bands 23 columns wide and 11 rows high, crossed by noisy
            // diagonals where 7x + 3y is a multiple of 31, with noise filling the bottom-right
            // quarter.
            unsigned value = (x / 23 + y / 11) % 3 == 0 ? 7 : 200;
            if ((x * 7 + y * 3) % 31 == 0 || (x > width / 2 && y > height / 2)) {
                value = random() % range;
            }
            // The final modulo keeps the flat values in range as well as the noise.
            grid.values.push_back(value % range);
        }
    }
    return grid;
}

} // namespace ImageTestUtil
