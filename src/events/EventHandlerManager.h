#pragma once

#include <map>

class EventData;
class EventHandler;
struct IndexEntry;

// Routes each event to the handler registered for its type code. It owns neither the handlers
// nor the events.
class EventHandlerManager {
public:
    // The process-wide router, created on first use and never destroyed.
    static EventHandlerManager* instance();

    EventHandlerManager() = default;
    EventHandlerManager(const EventHandlerManager&) = delete;
    EventHandlerManager& operator=(const EventHandlerManager&) = delete;

    // Replaces any handler registered under type; a handler declares its fields only once.
    void registerHandler(int type, EventHandler* handler);
    // Removes handler from type, when it is the one registered there.
    void unregisterHandler(int type, EventHandler* handler);
    // Hands the event to its type's handler, if any; what the handler raises passes through.
    void dispatch(const IndexEntry* entry, EventData* eventData);
    // Resets every registered handler, in ascending type order.
    void resetAll();

private:
    std::map<int, EventHandler*> m_handlers;
};
