#pragma once

#include <QImage>

// GIF, PNG and JPEG blocks, read by Qt's image readers. A picture larger than the limits of
// BlockCheck::withinLimits is refused, by its announced size before any pixel is allocated where
// the reader announces one. Pictures come out as Indexed8, or 32-bit with alpha only where they
// have it.
class PictureDecoder {
public:
    // Whether `encoding` is GIF, PNG or JPEG.
    static bool decodes(int encoding);

    // A picture at (0, 0) that covers the destination replaces it; any other is copied into the
    // destination at the offset, clipped, its alpha copied rather than blended. False when the
    // picture does not decode, or when it does not replace a null destination.
    static bool decode(const uchar* block, int size, int encoding, QImage& destination, int x,
                       int y);
};
