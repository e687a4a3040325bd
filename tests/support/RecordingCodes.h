#pragma once

#include <QtGlobal>

// The codes a recording's records carry, as the test recordings write them: event types, content
// kinds, image encodings, annotation shapes and stacking moves. Written out here rather than taken
// from the code under test, so that the recordings encode the format on their own.
namespace RecordingCodes {

enum Type : unsigned {
    CONFERENCE_INFO = 1,
    CONTENT_ALLOCATE = 6,
    CONTENT_DEALLOCATE = 7,
    CONTENT_SHOW = 8,
    SLIDE_DECK = 9,
    SLIDES_10 = 10,
    SLIDE_IMAGE = 11,
    SLIDES_12 = 12,
    SLIDE_SHOW = 13,
    AUDIO_STREAM = 14,
    APPSHARE_RESET = 15,
    APPSHARE_FRAME = 16,
    APPSHARE_UPDATE = 17,
    APPSHARE_PALETTE = 18,
    APPSHARE_POINTER = 20,
    ANNOTATION_IMAGE = 22,
    ANNOTATION_SHAPE = 23,
    ANNOTATION_TEXT = 24,
    ANNOTATION_MOVE = 26,
    ANNOTATION_CANVAS_SIZE = 27,
    ANNOTATION_DELETE = 28,
    ANNOTATION_CLEAR = 29
};
enum Kind : quint8 {
    SLIDES = 0,
    APPSHARE = 1,
    WHITEBOARD = 2,
    WELCOME = 3,
    COBROWSING = 4,
    PAUSED = 5
};
enum Encoding : quint8 {
    RAW8 = 1,
    RAW16 = 2,
    PNG = 5,
    JPEG = 6,
    RECTS8 = 12,
    RECTS16 = 13,
    TILES8 = 17,
    TILES16 = 18
};
enum Shape : quint8 {
    POLYLINE = 0,
    RECT = 1,
    FILLED_RECT = 2,
    ELLIPSE = 3,
    FILLED_ELLIPSE = 4,
    POLYGON = 5,
    FILLED_POLYGON_WINDING = 6,
    FILLED_POLYGON = 7,
    LINE = 8
};
// Where an annotation goes in the stacking order.
constexpr quint8 kBottom = 0;
constexpr quint8 kTop = 2;
constexpr quint8 kUp = 4;
constexpr quint8 kDown = 6;
constexpr quint8 kNoRestack = 8;

} // namespace RecordingCodes
