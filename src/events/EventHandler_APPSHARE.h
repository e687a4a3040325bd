#pragma once

#include "events/EventHandler.h"

// The handlers of a shared screen. They reach the screen only through the Viewer: an event for a
// content that is not a shared screen is dropped without a message and reads no media data.

// Puts the default screen picture back and hides the pointer.
class EventHandler_APPSHARE_RESET : public EventHandler {
public:
    explicit EventHandler_APPSHARE_RESET(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

// A whole frame, read from the media data. A block the recording does not hold is dropped.
class EventHandler_APPSHARE_FRAME : public EventHandler {
public:
    explicit EventHandler_APPSHARE_FRAME(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

// Update rectangles, each naming its own block in the media data.
class EventHandler_APPSHARE_UPDATE : public EventHandler {
public:
    explicit EventHandler_APPSHARE_UPDATE(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

// Type 1: the palette that follows in the record; any other type: the built-in palette of that
// type (only 0 exists; the screen's manager refuses the others and keeps its palette).
class EventHandler_APPSHARE_PALETTE : public EventHandler {
public:
    explicit EventHandler_APPSHARE_PALETTE(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

class EventHandler_APPSHARE_POINTER : public EventHandler {
public:
    explicit EventHandler_APPSHARE_POINTER(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};
