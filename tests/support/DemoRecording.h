#pragma once

#include <QRgb>
#include <QString>

// The demonstration recording that a new user's first run plays: about two minutes with the
// conference's title and logo, a slide deck of four slides with annotations drawn on them, a
// shared screen with updates and the presenter's pointer, a whiteboard, and a real audio clip
// (speech-like tones encoded by ffmpeg) under all of it.
namespace DemoRecording {

constexpr double kDuration = 120.0;
constexpr int kSlideWidth = 480;
constexpr int kSlideHeight = 360;
// The background of the first slide, shown from the first second.
constexpr QRgb kFirstSlideColour = 0xFF1D3557u;
constexpr double kFirstSlideShown = 1.0;

// Writes the recording to path; false when the audio clip or the file could not be made.
bool write(const QString& path);

} // namespace DemoRecording
