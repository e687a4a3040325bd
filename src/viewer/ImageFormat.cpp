/*
 * Decodes the image blocks of a recording into QImages. prepareImage gives the target image the
 * size and format that a block's header describes, and decodeImage then writes the block. GIF, PNG
 * and JPEG go to PictureDecoder. The raw, rectangle and tile encodings are described by a
 * BlockLayout, checked in full by BlockCheck, and only then painted by BlockPainter. An
 * own-encoding block is refused when the image is null or its format does not match the layout, so
 * prepareImage normally runs first. The default palette, RGB555 conversion and clipped fills are
 * small helpers beside these.
 */
#include "viewer/ImageFormat.h"

#include "viewer/internal/BlockCheck.h"
#include "viewer/internal/BlockLayout.h"
#include "viewer/internal/BlockPainter.h"
#include "viewer/internal/FailedCheck.h"
#include "viewer/internal/PaintedExtent.h"
#include "viewer/internal/PictureDecoder.h"
#include "viewer/internal/PixelCanvas.h"
#include "viewer/internal/Rgb555Value.h"

#include <optional>

namespace ImageFormat {
namespace {

// The format is checked first. BlockCheck::passes then checks every header and data rule, fills
// the header and records the painted extent, but only when the caller asked for the changed
// rectangle. Painting starts only after all of this passes, so a failing block leaves the image
// untouched.
bool decodeOwnBlock(const uchar* block, int size, const BlockLayout& layout, QImage& image, int x,
                    int y, QRect* changed) {
    if (!BlockCheck::formatMatches(image, layout)) {
        return FailedCheck::fail("encoding matches the format of pImage");
    }
    // The check sees the image size and where the block's top-left corner lands.
    const BlockCheck::Target target{image.width(), image.height(), x, y};
    BlockLayout::Header header;
    PaintedExtent reach;
    if (!BlockCheck::passes(block, size, layout, target, &header,
                            changed != nullptr ? &reach : nullptr)) {
        return false;
    }
    BlockPainter::paint(block, size, layout, header, image, x, y);
    // around turns the recorded extent into a destination rectangle from the offset and the
    // header.
    if (changed != nullptr) {
        *changed = reach.around(x, y, header);
    }
    return true;
}

// A fresh image always has defined pixels before any block paints into it. 8-bit layouts get index
// 0 and the default palette; the others get Rgb555Value::kInitial.
QImage newImage(const BlockLayout::Header& header, const BlockLayout& layout) {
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

// The image is reused only when both its size and its pixel format match. A kept Indexed8 image
// keeps whatever colour table it already has.
bool fits(const QImage& image, const BlockLayout::Header& header, const BlockLayout& layout) {
    return image.width() == header.width && image.height() == header.height &&
           BlockCheck::formatMatches(image, layout);
}

} // namespace

bool isPalettedEncoding(int encoding) {
    return encoding == IMAGE_RAW8 || encoding == IMAGE_RECTS8_SMALL || encoding == IMAGE_RECTS8 ||
           encoding == IMAGE_TILES8;
}

bool isOwnEncoding(int encoding) {
    return BlockLayout::of(encoding).has_value();
}

// The high byte comes first in the 16-bit value; for example, 0x7C and 0x00 give 0x7C00.
QRgb rgb555ToRgb(uchar high, uchar low) {
    return Rgb555Value::fromRgb555((unsigned(high) << 8) | low);
}

// Bits 0-2 choose the red level, bits 3-5 green and bits 6-7 blue. For example, index 200
// (0b11001000) gives red 0x00, green levels[1] = 0x24 and blue blueLevels[3] = 0xFF. The masks
// keep any index inside the tables.
QRgb defaultPaletteColor(int index) {
    static const int blueLevels[4] = {0x00, 0x55, 0xAA, 0xFF};
    static const int levels[8] = {0x00, 0x24, 0x49, 0x6D, 0x92, 0xB6, 0xDA, 0xFF};
    return qRgb(levels[index & 7], levels[(index >> 3) & 7], blueLevels[(index >> 6) & 3]);
}

// Does nothing for a null pointer or a non-indexed image. The rectangle is intersected with the
// image, so negative or oversized extents are clipped, and an empty intersection writes nothing.
void fillRect8(QImage* image, int x, int y, int width, int height, uchar index) {
    if (image == nullptr || !PixelCanvas::isIndexed(image->format())) {
        return;
    }
    const QRect area = QRect(x, y, width, height) & image->rect();
    if (!area.isEmpty()) {
        PixelCanvas(*image).fill(area.x(), area.y(), area.width(), area.height(), index);
    }
}

// Uses the same clipping as fillRect8, but only for RGB32 images.
void fillRect32(QImage* image, int x, int y, int width, int height, QRgb colour) {
    if (image == nullptr || !PixelCanvas::isRgb32(image->format())) {
        return;
    }
    const QRect area = QRect(x, y, width, height) & image->rect();
    if (!area.isEmpty()) {
        PixelCanvas(*image).fill(area.x(), area.y(), area.width(), area.height(), colour);
    }
}

// An encoding without a BlockLayout (GIF, PNG, JPEG or unknown) makes the image null and reports
// Created.
Preparation prepareImage(const uchar* block, int size, int encoding, QImage& image) {
    const std::optional<BlockLayout> layout = BlockLayout::of(encoding);
    if (!layout) {
        image = QImage();
        return Preparation::Created;
    }
    // The block is too short to hold a header, so the layout's size rule is reported and the image
    // is left as it was.
    if (block == nullptr || size < layout->headerSize()) {
        FailedCheck::report(layout->sizeRule);
        return Preparation::Rejected;
    }
    const BlockLayout::Header header = layout->readHeader(block);
    // A matching image is kept without checking the block body; decodeImage checks the body before
    // writing.
    if (fits(image, header, *layout)) {
        return Preparation::Kept;
    }
    // kMaxDimension and kMaxPixels are checked before anything is allocated for the header's size.
    if (!BlockCheck::withinLimits(header.width, header.height)) {
        return Preparation::Rejected;
    }
    BlockLayout::Header checked;
    // The whole block is checked against a target of the header's size at (0, 0) before the old
    // image is replaced, so a corrupt block keeps the previous picture.
    if (!BlockCheck::passes(block, size, *layout, {header.width, header.height, 0, 0}, &checked)) {
        return Preparation::Rejected;
    }
    image = newImage(header, *layout);
    return Preparation::Created;
}

// changed is cleared first, so every failing path reports a null rectangle.
bool decodeImage(const uchar* block, int nDataSize, int encoding, QImage* pImage, ushort xOffset,
                 ushort yOffset, QRect* changed) {
    if (changed != nullptr) {
        *changed = QRect();
    }
    if (pImage == nullptr) {
        return FailedCheck::fail("pImage");
    }
    // Picture encodings are handled before the null-image check, because prepareImage leaves their
    // image null.
    if (PictureDecoder::decodes(encoding)) {
        return PictureDecoder::decode(block, nDataSize, encoding, *pImage, xOffset, yOffset);
    }
    if (pImage->isNull()) {
        return FailedCheck::fail("!pImage->isNull()");
    }
    const std::optional<BlockLayout> layout = BlockLayout::of(encoding);
    if (!layout) {
        return FailedCheck::fail("false");
    }
    return decodeOwnBlock(block, nDataSize, *layout, *pImage, xOffset, yOffset, changed);
}

} // namespace ImageFormat
