#pragma once

#include <cstddef>
#include <cstdint>

// Loads a recording file's bytes through LocalArchive, then reads every record the index names
// and the media ranges the records refer to, checking what each read promises: a record read
// gives the size its entry declares or nothing, a media range all its bytes or nothing. Given the
// inflated payload, every byte read must also be the payload's byte at that place.
class ArchiveReadThrough {
public:
    struct Payload {
        const std::uint8_t* bytes;
        std::size_t size;
    };

    static void run(const std::uint8_t* file, std::size_t size, const Payload* payload = nullptr);
};
