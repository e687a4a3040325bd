#pragma once

#include "events/TypedEventHandler.h"

// The handlers of slide decks: the deck, where each slide's image lies, which slide a content
// shows, and two events that change nothing.

// Gives the Viewer a deck of the record's slide count. The whole record is laid out, so a count
// of 0 or a title without its NUL raises before the deck is added.
class EventHandler_SLIDE_DECK : public TypedEventHandler {
public:
    explicit EventHandler_SLIDE_DECK(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::SLIDE_DECK) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_SLIDES_10 : public TypedEventHandler {
public:
    explicit EventHandler_SLIDES_10(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::SLIDES_10) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

// Records where a slide's image block lies; the Viewer decodes it when the slide is shown.
class EventHandler_SLIDE_IMAGE : public TypedEventHandler {
public:
    explicit EventHandler_SLIDE_IMAGE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::SLIDE_IMAGE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_SLIDES_12 : public TypedEventHandler {
public:
    explicit EventHandler_SLIDES_12(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::SLIDES_12) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_SLIDE_SHOW : public TypedEventHandler {
public:
    explicit EventHandler_SLIDE_SHOW(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::SLIDE_SHOW) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};
