#pragma once

#include <QString>

class IMediaPlayer;

// One stretch of a recording's audio timeline, from start until the next segment's start.
struct MediaSegment {
    double start = 0.0;             // recording time in seconds
    QString url;                    // clip file or URL; for silence its length in milliseconds
    IMediaPlayer* player = nullptr; // not owned
};
