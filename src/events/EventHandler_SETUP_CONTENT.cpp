/*
 * Each handler reads the content id (and, for allocation, the kind) from its record through the
 * shared field list while an AttachedRecord object is alive, then makes one Viewer call to
 * allocate, free or show that content.
 */
#include "events/EventHandler_SETUP_CONTENT.h"

#include "archive/IndexEntry.h"
#include "events/RecordFields.h"
#include "events/RecordReads.h"
#include "viewer/Viewer.h"

void EventHandler_CONTENT_ALLOCATE::handleEvent(const IndexEntry* entry, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short contentId = RecordReads::uint16(m_fields, ContentAllocateField::ContentId);
    const unsigned char kind = RecordReads::uint8(m_fields, ContentAllocateField::Kind);
    // Without an index entry, both the event number and the superseding event are passed as 0.
    const unsigned eventNum = entry != nullptr ? entry->eventNum : 0;
    const unsigned supersededBy = entry != nullptr ? entry->supersededBy : 0;
    m_viewer->allocateContent(contentId, kind, eventNum, supersededBy);
}

void EventHandler_CONTENT_DEALLOCATE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    m_viewer->deallocateContent(RecordReads::uint16(m_fields, ContentDeallocateField::ContentId));
}

void EventHandler_CONTENT_SHOW::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    m_viewer->showContent(RecordReads::uint16(m_fields, ContentShowField::ContentId));
}
