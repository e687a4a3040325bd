#pragma once

#include "RecordingWriter.h"

#include <QPoint>
#include <QRgb>

// A recording of about a minute that uses every handler of contents, slides, shared screens and
// annotations: two contents of each kind, two decks with slides in several encodings, a shared
// screen with frames, updates, both palette types and every pointer kind, annotations of every
// shape added, moved, restacked, deleted and cleared, and contents that expire. The constants
// below say where and in which colours it draws and name the times between its steps at which
// a test can look; what must be on screen then follows from them and from the events written.
namespace ConferenceRecording {

RecordingWriter write();

// Contents (their kinds in the comments) and decks.
constexpr quint16 kSlides = 1;       // slides; re-allocated as a whiteboard near the end
constexpr quint16 kWhiteboard = 2;   // whiteboard
constexpr quint16 kScreen = 3;       // shared screen
constexpr quint16 kSlides2 = 4;      // slides
constexpr quint16 kWhiteboard2 = 5;  // whiteboard, expires
constexpr quint16 kScreen2 = 6;      // shared screen, expires
constexpr quint16 kWelcome = 7;      // welcome
constexpr quint16 kWelcome2 = 8;     // welcome
constexpr quint16 kCoBrowsing = 9;   // co-browsing
constexpr quint16 kCoBrowsing2 = 10; // co-browsing
constexpr quint16 kPaused = 11;      // pause page
constexpr quint16 kPaused2 = 12;     // pause page
constexpr quint16 kLateWhiteboard = 13;
constexpr quint16 kDeckA = 10; // three slides
constexpr quint16 kDeckB = 20; // two slides

// Slides are 320 x 240.
constexpr int kSlideWidth = 320;
constexpr int kSlideHeight = 240;
// Deck A slide 0 (RAW8, default palette): red left of x 160, blue from it.
// Deck A slide 1 (PNG): yellow, with a black 40 x 40 square at (100, 100).
// Deck A slide 2 (TILES16): green above y 120, white from it.
// Deck B slide 0 (JPEG): cyan.
// Deck B slide 1 (RECTS8): white, with a green 100 x 60 rectangle at (50, 50).
constexpr QRgb kRed = 0xFFFF0000u;
constexpr QRgb kGreen = 0xFF00FF00u;
constexpr QRgb kBlue = 0xFF0000FFu;
constexpr QRgb kWhite = 0xFFFFFFFFu;
constexpr QRgb kBlack = 0xFF000000u;
constexpr QRgb kYellow = 0xFFFFFF00u;
constexpr QRgb kCyan = 0xFF00FFFFu;
constexpr QRgb kMagenta = 0xFFFF00FFu;
// An annotation on the first slide content: a filled magenta rectangle (20, 180)-(59, 219).
constexpr QPoint kSlideAnnotationPoint(40, 200);

// The shared screen is 400 x 300. Its palette of type 1 recolours index 7 and index 192.
constexpr int kScreenWidth = 400;
constexpr int kScreenHeight = 300;
constexpr QRgb kPaletteColour7 = 0xFF008000u;
constexpr QRgb kPaletteColour192 = 0xFFFF8000u;
// The second shared screen's PNG frame: 200 x 100 in purple.
constexpr QRgb kPurple = 0xFF800080u;

// Whiteboard annotations (canvas 400 x 300), by annotation id.
constexpr QRgb kTextColour = 0xFF006400u;
constexpr QRgb kImageColour = 0xFF00A0A0u;
constexpr QRgb kWindingFill = 0xFF000080u;
constexpr QRgb kOddEvenFill = 0xFF800000u;
constexpr QRgb kOrange = 0xFFFF8000u;
constexpr QPoint kWindingStarCentre(60, 230);
constexpr QPoint kOddEvenStarCentre(160, 230);
constexpr int kStarRadius = 40;

// Event times of the checkpoints that the replay test visits, in order.
constexpr double kFirstSlideShown = 3.0;
constexpr double kPngSlideShown = 6.0;
constexpr double kTilesSlideShown = 8.0;
constexpr double kJpegSlideShown = 10.0;
constexpr double kRectsSlideShown = 12.0;
constexpr double kScreenShown = 15.0;
constexpr double kScreenRecoloured = 17.0;
constexpr double kScreenUpdated16 = 20.0;
constexpr double kScreenUpdated8 = 23.0;
constexpr double kSecondScreenShown = 25.0;
constexpr double kShapesDrawn = 28.0;
constexpr double kShapesMoved = 30.8;
constexpr double kStepUp = 32.2;
constexpr double kStepDown = 33.0;
constexpr double kCleared = 35.0;
constexpr double kSecondWhiteboardShown = 37.0;
constexpr double kWelcomeShown = 39.0;
constexpr double kPauseShown = 41.0;
constexpr double kExpired = 46.0;
constexpr double kSlidesShownAgain = 48.0;
constexpr double kScreenReset = 51.0;
constexpr double kFirstSlideAgain = 57.0;
constexpr double kReallocated = 60.0;

} // namespace ConferenceRecording
