#pragma once

#include "archive/IndexEntry.h"
#include "archive/RecordingHeader.h"

#include <string>
#include <vector>

// What one load of a recording file brought, as far as it went: the header as read (its magic
// cleared when it is no recording), the index entries read and the time of the last of them, and
// the paths of the extracted files the load completed (empty for a file it did not complete).
struct LoadedRecording {
    RecordingHeader header;
    std::vector<IndexEntry> index;
    double duration = 0.0;
    std::string recordsFile;
    std::string mediaFile;
};
