/*
 * Binds a handler to one event type code, from which defineFields declares the handler's fields
 * through the type table, always reporting success.
 */
#include "events/TypedEventHandler.h"

TypedEventHandler::TypedEventHandler(EventType::Code type) : m_type(type) {}

TypedEventHandler::TypedEventHandler(Viewer* viewer, EventType::Code type)
    : EventHandler(viewer), m_type(type) {}

bool TypedEventHandler::defineFields() {
    EventType::declareFields(m_type, m_fields);
    return true;
}
