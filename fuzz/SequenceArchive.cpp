/*
 * Serves an EventSequence through the Archive interface. The constructor copies each event's index
 * entry and rewrites its offset and size so that the event's record sits right after the previous
 * one in a single byte array. It also keeps the sequence's media. The event and media readers then
 * slice these two arrays by entry or by range.
 */
#include "SequenceArchive.h"

#include "FuzzEnvironment.h"

#include "archive/DataBuffer.h"

#include <algorithm>

// Offsets count from the start of m_records, so records of 3 and 5 bytes get offsets 0 and 3
// whatever the sequence's entries said.
SequenceArchive::SequenceArchive(const EventSequence& sequence) : m_media(sequence.media()) {
    for (const EventSequence::Event& event : sequence.events()) {
        IndexEntry entry = event.entry;
        entry.offset = static_cast<unsigned>(m_records.size());
        entry.size = event.record.size();
        m_records.append(reinterpret_cast<const char*>(event.record.data()),
                         static_cast<qsizetype>(event.record.size()));
        m_eventIndex.push_back(entry);
    }
}

// The duration is the time of the last entry in index order, and 0 for an empty sequence.
double SequenceArchive::getDuration() {
    return m_eventIndex.empty() ? 0.0 : m_eventIndex.back().time;
}

bool SequenceArchive::getEventData(unsigned eventNum, DataBuffer& data) {
    const IndexEntry* entry = getIndexEntry(eventNum);
    if (entry == nullptr) {
        return false;
    }
    // A size-0 entry still counts as found, but the DataBuffer is left as it was.
    if (entry->size != 0) {
        data.setData(m_records.constData() + entry->offset, entry->size);
    }
    return true;
}

int SequenceArchive::getEventData(unsigned eventNum, char* buffer, unsigned length) {
    const IndexEntry* entry = getIndexEntry(eventNum);
    // A buffer shorter than the record yields 0 rather than a partial copy.
    if (buffer == nullptr || entry == nullptr || entry->size == 0 || entry->size > length) {
        return 0;
    }
    std::copy_n(m_records.constData() + entry->offset, entry->size, buffer);
    return static_cast<int>(entry->size);
}

void SequenceArchive::getMediaData(unsigned offset, unsigned length, DataBuffer& data) {
    if (!holdsMedia(offset, length)) {
        data.clear();
        return;
    }
    data.setData(m_media.constData() + offset, length);
}

bool SequenceArchive::saveMediaData(unsigned offset, unsigned length, TempFile&) {
    FUZZ_CHECK(length != 0 && holdsMedia(offset, length));
    return true;
}

bool SequenceArchive::holdsMedia(unsigned offset, unsigned length) const {
    // Both sides are widened to qsizetype so the sum cannot wrap in 32 bits; offset 0xFFFFFFFF
    // with length 2 is rejected instead of passing as 1.
    return qsizetype(offset) + qsizetype(length) <= m_media.size();
}
