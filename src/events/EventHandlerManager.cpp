/*
 * Keeps one handler per type code in an ordered map and forwards each event to it, skipping any
 * handler whose field declaration did not succeed.
 */
#include "events/EventHandlerManager.h"

#include "archive/Assert.h"
#include "events/EventData.h"
#include "events/EventHandler.h"

#include <cstddef>

EventHandlerManager* EventHandlerManager::instance() {
    static EventHandlerManager* const router = new EventHandlerManager;
    return router;
}

void EventHandlerManager::registerHandler(int type, EventHandler* handler) {
    OMBREVIA_ASSERT(handler != NULL);
    m_handlers[type] = handler;
    // A handler whose defineFields returned false is asked again each time it is registered.
    if (!handler->m_fieldsDefined) {
        handler->m_fieldsDefined = handler->defineFields();
    }
}

void EventHandlerManager::unregisterHandler(int type, EventHandler* handler) {
    const auto found = m_handlers.find(type);
    // A call naming a handler that has since been replaced leaves the newer registration in place.
    if (found != m_handlers.end() && found->second == handler) {
        m_handlers.erase(found);
    }
}

void EventHandlerManager::dispatch(const IndexEntry* entry, EventData* eventData) {
    OMBREVIA_ASSERT(eventData != NULL);
    const auto found = m_handlers.find(eventData->type());
    if (found == m_handlers.end() || !found->second->m_fieldsDefined) {
        return;
    }
    found->second->handleEvent(entry, eventData);
}

void EventHandlerManager::resetAll() {
    for (const auto& registration : m_handlers) {
        registration.second->reset();
    }
}
