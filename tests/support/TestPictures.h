#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>

// Pictures for tests and test recordings: one colour all over, and a picture as the bytes of an
// image file (PNG, JPEG) as a recording carries them.
namespace TestPictures {

// A picture of one colour.
QImage filled(int width, int height, QRgb colour, QImage::Format format = QImage::Format_RGB32);
// The picture written as a file of `format` at `quality` (-1: the writer's default); throws
// std::runtime_error when it cannot be written.
QByteArray encoded(const QImage& image, const char* format, int quality = -1);
// The picture as a PNG file.
QByteArray png(const QImage& image);

} // namespace TestPictures
