#pragma once

#include "events/TypedEventHandler.h"

// The handlers that allocate, free and show the Viewer's contents.

// Allocates a content of the record's kind, expiring with the event that supersedes this one.
class EventHandler_CONTENT_ALLOCATE : public TypedEventHandler {
public:
    explicit EventHandler_CONTENT_ALLOCATE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::CONTENT_ALLOCATE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_CONTENT_DEALLOCATE : public TypedEventHandler {
public:
    explicit EventHandler_CONTENT_DEALLOCATE(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::CONTENT_DEALLOCATE) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};

class EventHandler_CONTENT_SHOW : public TypedEventHandler {
public:
    explicit EventHandler_CONTENT_SHOW(Viewer* viewer)
        : TypedEventHandler(viewer, EventType::CONTENT_SHOW) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
};
