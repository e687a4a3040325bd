#pragma once

#include "archive/DataBuffer.h"

#include <utility>
#include <vector>

class Archive;

// The bound that keeps each input of a dispatching target fast: no record may name a picture of
// the project's own encodings above 2^20 pixels, nor may the pictures together exceed 2^24
// pixels. An update rectangle may write the whole screen, so it counts as the largest frame at
// least.
class PictureBudget {
public:
    // records: each event's type code and record; the pictures' blocks are read from media.
    static bool fits(Archive& media, const std::vector<std::pair<int, DataBuffer>>& records);
};
