#pragma once

#include <cstddef>

// One event of a recording's index.
struct IndexEntry {
    unsigned offset = 0;       // position of the record in the event data
    double time = 0.0;         // seconds from the start of the recording
    unsigned eventNum = 0;     // position in the index, from 0
    unsigned type = 0;         // event type code, 0 to 63
    unsigned size = 0;         // length of the record; 0 for none
    unsigned supersededBy = 0; // as stored; see supersedingEvent()

    // True when supersededBy names a later entry of an index of numEntries entries. Any other
    // stored value (0, this entry or an earlier one, or past the end) means "none".
    bool hasSuperseder(std::size_t numEntries) const {
        return supersededBy > eventNum && supersededBy < numEntries;
    }
};
