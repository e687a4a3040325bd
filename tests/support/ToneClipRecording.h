#pragma once

#include <QString>

// A recording whose audio is a 1 kHz tone in two clips: a Windows Media clip from 0, a RealMedia
// clip from switchSeconds, the end at recordingSeconds, with events that change nothing at most
// eventSpacing apart (a minute is the most the format can encode). The clips may be shorter
// than their segments, so that making them stays quick; silence then follows each.
struct ToneClipRecording {
    double windowsMediaSeconds = 300.0;
    double realMediaSeconds = 300.0;
    double switchSeconds = 600.0;
    double recordingSeconds = 1200.0;
    double eventSpacing = 60.0;

    // The two clips, with ffmpeg's encoders; false when one could not be made.
    bool writeClips(const QString& windowsMedia, const QString& realMedia) const;
    // The recording of the two clips written by writeClips; false when it could not be written.
    bool writeRecording(const QString& windowsMedia, const QString& realMedia,
                        const QString& path) const;
};
