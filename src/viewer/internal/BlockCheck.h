#pragma once

#include "viewer/internal/BlockLayout.h"

#include <QImage>

class PaintedExtent;

// The checks an own-encoding block passes before a pixel of it is written: its size against its
// layout, its area and every rectangle and subrectangle against the destination, and every tile
// against the block. A check that fails is reported (FailedCheck) and stops the checking.
class BlockCheck {
public:
    // The destination: the image's size and the block's offset in it.
    struct Target {
        int imageWidth;
        int imageHeight;
        int x;
        int y;
    };

    // Checks the whole block against its size and its destination; reads nothing past `size`.
    // Gives the block's header, and adds the rectangles the block paints to `reach` when given.
    static bool passes(const uchar* block, int size, const BlockLayout& layout,
                       const Target& target, BlockLayout::Header* header,
                       PaintedExtent* reach = nullptr);

    // Whether a picture of width x height is within ImageFormat::kMaxDimension and kMaxPixels;
    // reports the failed check when it is not. For blocks and library pictures alike.
    static bool withinLimits(int width, int height);

    // Paletted blocks need an Indexed8 image with a full colour table, so that no index they write
    // is looked up past the table; 16-bit blocks need 32-bit pixels.
    static bool formatMatches(const QImage& image, const BlockLayout& layout);
};
