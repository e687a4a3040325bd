#pragma once

#include "RecordingWriter.h"

#include <QByteArray>
#include <QRgb>
#include <QString>

// The demonstration recording that a new user's first run plays: about two minutes with the
// conference's title and logo, a slide deck of four slides with annotations drawn on one of them,
// a shared screen with updates and the presenter's pointer, a whiteboard, and a real audio clip
// (speech-like tones encoded by ffmpeg) under all of it. Its events are linked as a recorder
// links them: each showing is ended by the next one, each slide shown and each pointer position
// by the next, annotations by the clearing that removes them, and the shared screen's
// allocation by the whiteboard's.
namespace DemoRecording {

constexpr double kDuration = 120.0;
constexpr int kSlideWidth = 480;
constexpr int kSlideHeight = 360;
// The text on a slide is laid out this far from its left and right edges.
constexpr int kSlideMargin = 40;
// The background of the first slide, shown from the first second.
constexpr QRgb kFirstSlideColour = 0xFF1D3557u;
constexpr double kFirstSlideShown = 1.0;
constexpr double kScreenShown = 48.0;
constexpr double kWhiteboardShown = 82.0;
constexpr double kSlidesShownAgain = 112.0;

// The recording's events and media around an audio clip; without a clip, no audio stream.
RecordingWriter compose(const QByteArray& clip);

// Writes the recording to path; false when the audio clip or the file could not be made.
bool write(const QString& path);

} // namespace DemoRecording
