#pragma once

#include "ArchiveReadThrough.h"
#include "FuzzInput.h"

#include <cstdint>
#include <vector>

// A recording file made from a fuzz input that holds the inflated payload: the version word
// (2 bytes), the event count (3 bytes), then the payload, which is deflated behind the header
// written here. Mutations so land in the index and the records rather than in zlib's bit stream.
class PayloadRecording {
public:
    // Sets `payload` to the payload's bytes inside the input.
    static std::vector<std::uint8_t> fileFrom(FuzzInput& input,
                                              ArchiveReadThrough::Payload& payload);
};
