#pragma once

#include "ImageBlockEncoder.h"

#include <QByteArray>
#include <QImage>

#include <vector>

// Helpers shared by the image tests: canvases filled with a canary value, blocks passed to the
// decoder in exactly sized heap buffers (so that the sanitizer sees any read past them), and
// the pixels a grid of values should decode to.
namespace ImageTestUtil {

constexpr uchar kCanaryIndex = 0xEE;
constexpr QRgb kCanaryColour = 0xFF123456u;

QImage canvas8(int width, int height);
QImage canvas32(int width, int height);
QByteArray bytes(std::initializer_list<int> values);
bool decode(const QByteArray& block, int encoding, QImage* image, int x = 0, int y = 0);
QRgb rgbOf555(unsigned value);
// The image an own-encoding grid decodes to: Indexed8 with the default palette, or RGB32.
QImage expectedImage(int encoding, const ImageBlockEncoder::PixelGrid& grid);
// A reproducible grid of values with flat areas, edges and noise.
ImageBlockEncoder::PixelGrid patternGrid(int encoding, int width, int height, unsigned seed);

} // namespace ImageTestUtil
