#pragma once

#include <QString>

// Makes short audio clips for tests with the ffmpeg program's encoders (installed with the
// project's packages): Windows Media audio in ASF and RealAudio in RealMedia.
class AudioClipMaker {
public:
    // A clip of a lavfi source graph, such as "sine=frequency=1000:duration=2.5", encoded with
    // codec into the container format at sampleRate. Returns false when ffmpeg failed.
    static bool make(const QString& path, const QString& source, const QString& codec,
                     const QString& format, int sampleRate);

    // A 1 kHz tone of the given length in wmav2/ASF at 22050 Hz.
    static bool toneWma(const QString& path, double seconds);
    // Silence for silentSeconds, then a 1 kHz tone up to seconds, in wmav2/ASF.
    static bool silenceThenToneWma(const QString& path, double silentSeconds, double seconds);
};
