/*
 * Walks the archive's index from the entry after the last dispatched one toward the last available
 * one, dispatching each entry that is due; setPosition only moves the cursor and rewinds it on a
 * backward move. The default dispatcher hands each entry to the event handler manager.
 */
#include "player/EventPump.h"

#include "archive/Archive.h"
#include "archive/DataBuffer.h"
#include "events/EventData.h"
#include "events/EventHandlerManager.h"

EventPump::EventPump(Archive& archive)
    : EventPump(archive, [](const IndexEntry& entry, EventData& event) {
          EventHandlerManager::instance()->dispatch(&entry, &event);
      }) {}

EventPump::EventPump(Archive& archive, Dispatch dispatch)
    : m_archive(archive), m_dispatch(std::move(dispatch)) {}

bool EventPump::setPosition(double seconds) {
    const bool backwards = seconds < m_position;
    if (backwards) {
        m_lastDispatched = -1;
    }
    m_position = seconds;
    return backwards;
}

bool EventPump::dispatchDueEvents() {
    while (m_lastDispatched < m_lastAvailable) {
        const IndexEntry* entry = m_archive.getIndexEntry(m_lastDispatched + 1);
        // A missing or future entry stops the pass without being consumed, so a later pass tries
        // it again.
        if (entry == nullptr || entry->time > m_position) {
            return true;
        }
        ++m_lastDispatched;
        if (isSupersededAtPosition(*entry)) {
            continue;
        }
        EventData event(static_cast<int>(entry->type), 0, nullptr, &m_archive);
        // The entry already counts as consumed here, so a record that fails to read or is empty is
        // not read again.
        if (!m_archive.getEventData(entry->eventNum, *event.data()) || event.data()->size() == 0) {
            return true;
        }
        m_dispatch(*entry, event);
    }
    return false;
}

// A superseder that names no entry of the index (past its end) ends nothing.
bool EventPump::isSupersededAtPosition(const IndexEntry& entry) const {
    return entry.hasSuperseder(m_archive.m_eventIndex.size()) &&
           m_archive.getIndexEntry(entry.supersededBy)->time <= m_position;
}
