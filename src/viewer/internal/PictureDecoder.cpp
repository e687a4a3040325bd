/*
 * Decodes GIF, PNG and JPEG blocks with Qt's image readers and places the result in a destination
 * image. readPicture wraps the block in a read-only QBuffer and refuses a picture whose announced
 * or decoded size fails BlockCheck::withinLimits. It then normalises the pixel format. decode
 * either replaces the destination with the picture or paints the picture into it at the given
 * offset.
 */
#include "viewer/internal/PictureDecoder.h"

#include "viewer/ImageFormat.h"
#include "viewer/internal/BlockCheck.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QPainter>

namespace {

const char* libraryFormat(int encoding) {
    switch (encoding) {
    case ImageFormat::IMAGE_GIF:
        return "GIF";
    case ImageFormat::IMAGE_PNG:
        return "PNG";
    case ImageFormat::IMAGE_JPEG:
        return "JPEG";
    default:
        return nullptr;
    }
}

// Indexed8 stays; every other format becomes 32-bit, with alpha only where the picture has it.
QImage normalised(const QImage& picture) {
    if (picture.format() == QImage::Format_Indexed8) {
        return picture;
    }
    return picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32
                                                             : QImage::Format_RGB32);
}

bool withinLimits(const QSize& size) {
    return BlockCheck::withinLimits(size.width(), size.height());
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
    // The header size is checked before read() allocates any pixels. When the reader cannot
    // announce a size, the size is invalid and reading goes on, so the decoded size is checked
    // again after read().
    const QSize announced = reader.size();
    if (announced.isValid() && !withinLimits(announced)) {
        return {};
    }
    QImage picture;
    if (!reader.read(&picture)) {
        return {};
    }
    if (!withinLimits(picture.size())) {
        return {};
    }
    return normalised(picture);
}

} // namespace

bool PictureDecoder::decodes(int encoding) {
    return libraryFormat(encoding) != nullptr;
}

bool PictureDecoder::decode(const uchar* block, int size, int encoding, QImage& destination, int x,
                            int y) {
    QImage picture = readPicture(block, size, libraryFormat(encoding));
    if (picture.isNull()) {
        return false;
    }
    // Replacement needs offset (0, 0) and a null destination or a picture at least as large in
    // both dimensions. With a 100x50 destination, a 120x50 picture replaces it and the destination
    // becomes 120x50, while an 80x50 picture is painted into it.
    if (x == 0 && y == 0 &&
        (destination.isNull() ||
         (picture.width() >= destination.width() && picture.height() >= destination.height()))) {
        destination = picture;
        return true;
    }
    if (destination.isNull()) {
        return false;
    }
    // If either image has alpha, both are brought to ARGB32 so that the picture's alpha is not
    // lost in the copy.
    const QImage::Format format = picture.hasAlphaChannel() || destination.hasAlphaChannel()
                                      ? QImage::Format_ARGB32
                                      : QImage::Format_RGB32;
    if (destination.format() != format) {
        destination = destination.convertToFormat(format);
    }
    QPainter painter(&destination);
    // Source mode copies the picture's pixels, alpha included, instead of blending them over what
    // is there. drawImage clips any part that falls outside the destination.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(x, y), picture.convertToFormat(format));
    return true;
}
