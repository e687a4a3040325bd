#pragma once

#include "viewer/internal/BlockLayout.h"

#include <QPoint>

class PixelCanvas;

// Paints a tile block whose check walk passed, tile by tile: raw tiles are copied; any other is
// its background, then its subrectangles in order, each over the ones before it.
class TilePainter {
public:
    // Value: IndexValue or Rgb555Value, as the layout's value size says.
    template <class Value>
    static void paint(const uchar* block, int size, const BlockLayout::Header& header,
                      const QPoint& origin, const PixelCanvas& canvas);
};
