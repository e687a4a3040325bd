/*
 * Makes single-colour images and turns images into encoded file bytes through Qt's image writers,
 * writing into a QBuffer over a byte array; a format with no writer, or a failed save, throws.
 */
#include "TestPictures.h"

#include <QBuffer>

#include <stdexcept>
#include <string>

namespace TestPictures {

QImage filled(int width, int height, QRgb colour, QImage::Format format) {
    // The new image's pixels are undefined until fill.
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

QByteArray encoded(const QImage& image, const char* format, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, format, quality)) {
        throw std::runtime_error(std::string("cannot write the picture as ") + format);
    }
    return bytes;
}

QByteArray png(const QImage& image) {
    return encoded(image, "PNG");
}

} // namespace TestPictures
