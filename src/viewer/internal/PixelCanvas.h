#pragma once

#include <QImage>

#include <algorithm>
#include <cstddef>
#include <cstring>

// The destination's pixels, fetched once per block: QImage::bits() checks for sharing on every
// call. Writes index bytes into an Indexed8 image and QRgb into a 32-bit one; the caller keeps
// every write inside the image.
class PixelCanvas {
public:
    explicit PixelCanvas(QImage& image) : m_bits(image.bits()), m_stride(image.bytesPerLine()) {}

    static bool isIndexed(QImage::Format format) { return format == QImage::Format_Indexed8; }
    static bool isRgb32(QImage::Format format) {
        return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 ||
               format == QImage::Format_ARGB32_Premultiplied;
    }

    template <class Pixel> Pixel* at(int x, int y) const {
        return reinterpret_cast<Pixel*>(m_bits + y * m_stride) + x;
    }

    template <class Pixel> void fill(int x, int y, int width, int height, Pixel value) const {
        constexpr int kShortPixels = 64 / sizeof(Pixel);
        if (width > kShortPixels) {
            for (int row = y; row < y + height; ++row) {
                std::fill_n(at<Pixel>(x, row), width, value);
            }
            return;
        }
        Pixel pattern[kShortPixels];
        std::fill_n(pattern, kShortPixels, value);
        const auto* bytes = reinterpret_cast<const uchar*>(pattern);
        for (int row = y; row < y + height; ++row) {
            fillShort(reinterpret_cast<uchar*>(at<Pixel>(x, row)), width * sizeof(Pixel), bytes);
        }
    }

    // Converts width x height values, row by row from `source`, into the pixels from (x, y).
    template <class Value>
    void copyRows(const uchar* source, int width, int height, int x, int y) const {
        using Pixel = typename Value::Pixel;
        const qsizetype sourceStride = qsizetype(width) * Value::kSize;
        for (int row = 0; row < height; ++row) {
            Value::convertRow(source + row * sourceStride, at<Pixel>(x, y + row), width);
        }
    }

private:
    // Stores the first `size` bytes of `pattern` at `target`; a fixed size becomes one move.
    template <std::size_t size> static void store(uchar* target, const uchar* pattern) {
        std::memcpy(target, pattern, size);
    }

    // Fills `bytes` bytes (0 to 64) with a pattern of 64 bytes that repeats every pixel, by
    // fixed-size stores that may overlap instead of a call per row: tiles and subrectangles are
    // at most 16 pixels wide.
    static void fillShort(uchar* target, std::size_t bytes, const uchar* pattern) {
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

    uchar* m_bits;
    qsizetype m_stride;
};
