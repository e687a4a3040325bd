#pragma once

#include "events/EventHandler.h"

// The handlers of slide decks: the deck, where each slide's image lies, which slide a content
// shows, and two events that change nothing.

// Gives the Viewer a deck of the record's slide count. The whole record is laid out, so a count
// of 0 or a title without its NUL raises before the deck is added.
class EventHandler_SLIDE_DECK : public EventHandler {
public:
    explicit EventHandler_SLIDE_DECK(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

class EventHandler_SLIDES_10 : public EventHandler {
public:
    explicit EventHandler_SLIDES_10(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

// Records where a slide's image block lies; the Viewer decodes it when the slide is shown.
class EventHandler_SLIDE_IMAGE : public EventHandler {
public:
    explicit EventHandler_SLIDE_IMAGE(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

class EventHandler_SLIDES_12 : public EventHandler {
public:
    explicit EventHandler_SLIDES_12(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

class EventHandler_SLIDE_SHOW : public EventHandler {
public:
    explicit EventHandler_SLIDE_SHOW(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};
