#pragma once

#include "events/TypedEventHandler.h"

#include <QFont>

#include <map>
#include <tuple>

// The handlers of annotations on whiteboards and slide pages. They reach the annotations only
// through the Viewer's whiteboard of the content: an event for a content that has none is dropped
// (after its log line, where it has one) and reads no media data.

// A picture from an image block of the media data. A block that the recording does not hold, or
// that does not decode, adds nothing.
class EventHandler_ANNOTATION_IMAGE : public TypedEventHandler {
public:
    explicit EventHandler_ANNOTATION_IMAGE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::ANNOTATION_IMAGE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

// A shape; polylines and polygons take their extra points from the media data, and only from
// the bytes that the recording delivered.
class EventHandler_ANNOTATION_SHAPE : public TypedEventHandler {
public:
    explicit EventHandler_ANNOTATION_SHAPE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::ANNOTATION_SHAPE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

// A text. Its family is the platform's default family for the record's style hint; the
// presenter's family name does not choose it.
class EventHandler_ANNOTATION_TEXT : public TypedEventHandler {
public:
    explicit EventHandler_ANNOTATION_TEXT(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::ANNOTATION_TEXT) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;

    // The font of a text record: the default family of the hint named ("Serif", "Fixed",
    // "Decorative", else sans serif), the pixel size, and style flags 1 italic, 2 bold,
    // 4 underline, 8 strike-out. Each font is made once and shared by every text that uses it:
    // finding a family's default asks the font configuration.
    QFont textFont(const QString& family, const QString& styleHint, unsigned char pixelSize,
                   unsigned char styleFlags);

private:
    // Family, style hint, pixel size and style flags.
    using FontKey = std::tuple<QString, int, unsigned char, unsigned char>;
    // Recordings name families freely: past this many fonts the cache starts again.
    static constexpr std::size_t kMaxCachedFonts = 256;

    static QFont makeFont(const QString& family, QFont::StyleHint styleHint,
                          unsigned char pixelSize, unsigned char styleFlags);

    std::map<FontKey, QFont> m_fonts;
};

class EventHandler_ANNOTATION_MOVE : public TypedEventHandler {
public:
    explicit EventHandler_ANNOTATION_MOVE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::ANNOTATION_MOVE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_ANNOTATION_CANVAS_SIZE : public TypedEventHandler {
public:
    explicit EventHandler_ANNOTATION_CANVAS_SIZE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::ANNOTATION_CANVAS_SIZE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_ANNOTATION_DELETE : public TypedEventHandler {
public:
    explicit EventHandler_ANNOTATION_DELETE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::ANNOTATION_DELETE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_ANNOTATION_CLEAR : public TypedEventHandler {
public:
    explicit EventHandler_ANNOTATION_CLEAR(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::ANNOTATION_CLEAR) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};
