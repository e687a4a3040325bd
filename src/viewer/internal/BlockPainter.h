#pragma once

#include "viewer/internal/BlockLayout.h"

#include <QImage>

// Paints an own-encoding block whose check passed (BlockCheck) into the image at (x, y), by its
// family and value size. Checks nothing itself.
class BlockPainter {
public:
    static void paint(const uchar* block, int size, const BlockLayout& layout,
                      const BlockLayout::Header& header, QImage& image, int x, int y);
};
