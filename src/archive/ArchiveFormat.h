#pragma once

#include <cstddef>

// The opening of every recording file and of every request and reply of the recording servlet.
constexpr unsigned char ARCHIVE_MAGIC[] = {0x09, 0xE8, 0x3A, 0x4D, 0xB3};
constexpr std::size_t ARCHIVE_MAGIC_SIZE = sizeof(ARCHIVE_MAGIC);

// The player's own format version; the version word is major << 6 | minor.
constexpr unsigned ARCHIVE_FORMAT_MAJOR = 1;
constexpr unsigned ARCHIVE_FORMAT_MINOR = 0;
