#pragma once

#include "events/TypedEventHandler.h"

// The handlers of a shared screen. They reach the screen only through the Viewer: an event for a
// content that is not a shared screen is dropped without a message and reads no media data.

// Puts the default screen picture back and hides the pointer.
class EventHandler_APPSHARE_RESET : public TypedEventHandler {
public:
    explicit EventHandler_APPSHARE_RESET(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::APPSHARE_RESET) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

// A whole frame, read from the media data. A block the recording does not hold is dropped.
class EventHandler_APPSHARE_FRAME : public TypedEventHandler {
public:
    explicit EventHandler_APPSHARE_FRAME(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::APPSHARE_FRAME) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

// Update rectangles, each naming its own block in the media data.
class EventHandler_APPSHARE_UPDATE : public TypedEventHandler {
public:
    explicit EventHandler_APPSHARE_UPDATE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::APPSHARE_UPDATE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

// Type 1: the palette that follows in the record; any other type: the built-in palette of that
// type (only 0 exists; the screen's manager refuses the others and keeps its palette).
class EventHandler_APPSHARE_PALETTE : public TypedEventHandler {
public:
    explicit EventHandler_APPSHARE_PALETTE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::APPSHARE_PALETTE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_APPSHARE_POINTER : public TypedEventHandler {
public:
    explicit EventHandler_APPSHARE_POINTER(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::APPSHARE_POINTER) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};
