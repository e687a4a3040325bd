#pragma once

#include <cstddef>
#include <cstdint>

// Loads a recording file's bytes through LocalArchive, then reads every record the index names
// and the media ranges the records refer to, checking what each read promises: a record read
// gives the size its entry declares or nothing, a media range all its bytes or nothing.
class ArchiveReadThrough {
public:
    static void run(const std::uint8_t* file, std::size_t size);
};
