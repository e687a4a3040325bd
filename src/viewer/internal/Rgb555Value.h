#pragma once

#include <QRgb>

// Pixel values of the 16-bit encodings: a big-endian RGB555 pair, written as opaque QRgb.
struct Rgb555Value {
    using Pixel = QRgb;
    static constexpr int kSize = 2;
    // Black, and opaque, whatever the destination's format.
    static constexpr Pixel kInitial = 0xFF000000u;

    // RGB555 to opaque QRgb with shifts and masks only, so that a row converts in vector
    // registers: each 5-bit channel moves to the top of its byte, and its top 3 bits are repeated
    // below it, which is (c << 3) | (c >> 2).
    static QRgb fromRgb555(unsigned value) {
        const unsigned top =
            ((value << 9) & 0xF80000u) | ((value << 6) & 0xF800u) | ((value << 3) & 0xF8u);
        return 0xFF000000u | top | ((top >> 5) & 0x070707u);
    }
    static Pixel read(const uchar* bytes) { return fromRgb555((bytes[0] << 8) | bytes[1]); }
    static void convertRow(const uchar* source, Pixel* target, int count) {
        for (int i = 0; i < count; ++i) {
            target[i] = fromRgb555((unsigned(source[2 * i]) << 8) | source[2 * i + 1]);
        }
    }
};
