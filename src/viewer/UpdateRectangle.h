#pragma once

#include <QtGlobal>

// One rectangle of an application-sharing update: a record of 16 big-endian bytes naming an
// image block in the recording's media data and where its top-left corner goes on the shared
// screen. Its layout is known here only.
struct UpdateRectangle {
    static constexpr unsigned kSize = 16;

    // Reads the record at `record`, whose kSize bytes the caller guarantees.
    static UpdateRectangle read(const uchar* record);

    int encoding;
    ushort x;
    ushort y;
    unsigned blockOffset;
    unsigned blockSize;
};
