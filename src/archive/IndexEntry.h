#pragma once

#include <cstddef>

// One event of a recording's index. A recording holds up to 16,777,215 events, so an index can
// be large: an entry takes 24 bytes (the event number and the type share one word).
struct IndexEntry {
    double time = 0.0;         // seconds from the start of the recording
    unsigned offset = 0;       // position of the record in the event data
    unsigned eventNum : 24;    // position in the index, from 0
    unsigned type : 8;         // event type code, 0 to 63
    unsigned size = 0;         // length of the record; 0 for none
    unsigned supersededBy = 0; // as stored; see supersedingEvent()

    IndexEntry() : eventNum(0), type(0) {}

    // True when supersededBy names a later entry of an index of numEntries entries. Any other
    // stored value (0, this entry or an earlier one, or past the end) means "none".
    bool hasSuperseder(std::size_t numEntries) const {
        return supersededBy > eventNum && supersededBy < numEntries;
    }
};

static_assert(sizeof(IndexEntry) == 24, "an index entry stays compact");
