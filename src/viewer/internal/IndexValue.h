#pragma once

#include <QtGlobal>

#include <cstddef>
#include <cstring>

// Pixel values of the paletted encodings: one index byte.
struct IndexValue {
    using Pixel = uchar;
    static constexpr int kSize = 1;
    static constexpr Pixel kInitial = 0;
    static Pixel read(const uchar* bytes) { return bytes[0]; }
    static void convertRow(const uchar* source, Pixel* target, int count) {
        std::memcpy(target, source, static_cast<size_t>(count));
    }
};
