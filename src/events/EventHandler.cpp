#include "events/EventHandler.h"

#include "archive/Assert.h"

EventHandler::EventHandler(Viewer* viewer) : m_viewer(viewer) {
    OMBREVIA_ASSERT(m_viewer);
}

EventHandler::~EventHandler() = default;

void EventHandler::reset() {}
