#pragma once

#include "events/EventHandler.h"
#include "events/EventType.h"

// A handler that reads its records by its event type's layout in the type table, which it
// declares as its fields.
class TypedEventHandler : public EventHandler {
public:
    bool defineFields() final;

protected:
    // For a handler that acts on no Viewer.
    explicit TypedEventHandler(EventType::Code type);
    // viewer must not be null.
    TypedEventHandler(Viewer* viewer, EventType::Code type);

private:
    const EventType::Code m_type;
};
