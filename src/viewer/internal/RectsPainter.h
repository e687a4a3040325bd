#pragma once

#include "viewer/internal/BlockLayout.h"

class PixelCanvas;

// Paints a rectangle block whose check passed: its background over its area, then its
// rectangles, each over the ones before it.
class RectsPainter {
public:
    // Value: IndexValue or Rgb555Value, as the layout's value size says.
    template <class Value>
    static void paint(const uchar* block, const BlockLayout& layout,
                      const BlockLayout::Header& header, const PixelCanvas& canvas, int x, int y);
};
