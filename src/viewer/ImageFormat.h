#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>

// Image blocks: the byte layouts in which every picture of a recording travels, and their
// decoding into a QImage. Paletted blocks write indices into an Indexed8 image with a 256-entry
// colour table; the 16-bit ones write opaque 32-bit pixels; GIF, PNG and JPEG go through Qt's
// image readers. Every block is checked in full before a pixel is written: a block that fails a
// check logs "WARNING: ImageFormat: check failed: <check>" and changes nothing.
namespace ImageFormat {

enum ImageEncoding {
    IMAGE_RAW8 = 1,
    IMAGE_RAW16 = 2,
    IMAGE_GIF = 4,
    IMAGE_PNG = 5,
    IMAGE_JPEG = 6,
    IMAGE_RECTS8_SMALL = 8,
    IMAGE_RECTS16_SMALL = 9,
    IMAGE_RECTS8 = 12,
    IMAGE_RECTS16 = 13,
    IMAGE_TILES8 = 17,
    IMAGE_TILES16 = 18,
    IMAGE_NONE = 255
};

// Largest picture a block may describe: wider or higher than kMaxDimension, or more than
// kMaxPixels pixels, is corrupt.
constexpr int kMaxDimension = 16384;
constexpr qint64 kMaxPixels = qint64(1) << 26;

bool isPalettedEncoding(int encoding);
// The raw, rectangle and tile encodings, which this unit decodes itself.
bool isOwnEncoding(int encoding);

QRgb rgb555ToRgb(uchar high, uchar low);
// Colour `index` (0-255) of the default palette.
QRgb defaultPaletteColor(int index);

// Fill width x height pixels from (x, y), clipped to the image.
void fillRect8(QImage* image, int x, int y, int width, int height, uchar index);
void fillRect32(QImage* image, int x, int y, int width, int height, QRgb colour);

// What prepareImage did with the image.
enum class Preparation {
    Kept,     // it already fitted the block: pixels and colour table untouched
    Created,  // created or re-created for the block (made empty for GIF, PNG, JPEG and others)
    Rejected, // the block is too corrupt to describe a picture: the image is as it was
};

// Gives the image the size and format that the whole-picture block needs. A re-created image is
// filled, an 8-bit one with index 0 and the default palette as its colour table.
Preparation prepareImage(const uchar* block, int size, int encoding, QImage& image);

// Writes the block into *pImage at (xOffset, yOffset). False when a check failed (nothing was
// written) or a GIF, PNG or JPEG picture did not decode. When `changed` is given it receives,
// for an own-encoding block that was written, a destination rectangle holding every pixel
// written (rectangles and subrectangles may reach past the block's own area; the caller clips it
// to the image), and a null rectangle otherwise: a picture's extent is its own.
bool decodeImage(const uchar* block, int nDataSize, int encoding, QImage* pImage, ushort xOffset,
                 ushort yOffset, QRect* changed = nullptr);

} // namespace ImageFormat
