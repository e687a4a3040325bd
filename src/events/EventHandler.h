#pragma once

#include "events/EventDataFieldList.h"

class EventData;
class Viewer;
struct IndexEntry;

// Base of the handlers of one event type each. A handler declares its record layout once, at
// registration, and attaches every event's record to its field list before reading it.
class EventHandler {
public:
    // For a handler that acts on no Viewer.
    EventHandler() = default;
    // viewer must not be null.
    explicit EventHandler(Viewer* viewer);
    virtual ~EventHandler();

    EventHandler(const EventHandler&) = delete;
    EventHandler& operator=(const EventHandler&) = delete;

    // Forgets what the handler keeps about the current recording.
    virtual void reset();
    virtual void handleEvent(const IndexEntry* entry, EventData* eventData) = 0;
    // Declares the record's fields on m_fields; true when the handler can read its records.
    virtual bool defineFields() = 0;

    bool fieldsDefined() const { return m_fieldsDefined; }

protected:
    // Attaches an event's record to m_fields for its own lifetime and detaches it afterwards,
    // also when a read raises, so that the list never points into a record that the dispatch
    // has already freed.
    class AttachedRecord {
    public:
        AttachedRecord(EventDataFieldList& fields, EventData* eventData);
        ~AttachedRecord();

        AttachedRecord(const AttachedRecord&) = delete;
        AttachedRecord& operator=(const AttachedRecord&) = delete;

    private:
        EventDataFieldList& m_fields;
    };

    EventDataFieldList m_fields;
    Viewer* m_viewer = nullptr; // not owned

private:
    friend class EventHandlerManager;
    bool m_fieldsDefined = false;
};
