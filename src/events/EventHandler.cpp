/*
 * Keeps the handler's Viewer and binds an event's record to a field list for exactly as long as an
 * AttachedRecord lives.
 */
#include "events/EventHandler.h"

#include "archive/Assert.h"
#include "events/EventData.h"

EventHandler::EventHandler(Viewer* viewer) : m_viewer(viewer) {
    OMBREVIA_ASSERT(m_viewer);
}

EventHandler::~EventHandler() = default;

void EventHandler::reset() {}

EventHandler::AttachedRecord::AttachedRecord(EventDataFieldList& fields, EventData* eventData)
    : m_fields(fields) {
    m_fields.setData(eventData->data());
}

EventHandler::AttachedRecord::~AttachedRecord() {
    m_fields.setData(nullptr);
}
