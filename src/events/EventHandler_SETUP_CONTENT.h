#pragma once

#include "events/EventHandler.h"

// The handlers that allocate, free and show the Viewer's contents.

// Allocates a content of the record's kind, expiring with the event that supersedes this one.
class EventHandler_CONTENT_ALLOCATE : public EventHandler {
public:
    explicit EventHandler_CONTENT_ALLOCATE(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

class EventHandler_CONTENT_DEALLOCATE : public EventHandler {
public:
    explicit EventHandler_CONTENT_DEALLOCATE(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};

class EventHandler_CONTENT_SHOW : public EventHandler {
public:
    explicit EventHandler_CONTENT_SHOW(Viewer* viewer) : EventHandler(viewer) {}
    void handleEvent(const IndexEntry* entry, EventData* eventData) override;
    bool defineFields() override;
};
