#pragma once

#include "archive/RawFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// A read-only view of a whole file in memory, released on destruction. A read copies from the
// view after one look at the file's size, so that a file shrunk by someone else since it was
// mapped refuses the bytes it lost instead of faulting on them.
class ReadOnlyMapping {
public:
    ReadOnlyMapping() = default;
    ~ReadOnlyMapping();

    ReadOnlyMapping(const ReadOnlyMapping&) = delete;
    ReadOnlyMapping& operator=(const ReadOnlyMapping&) = delete;

    // Maps the file at path as it is now. False when it cannot be opened or mapped; an empty
    // file maps to an empty view.
    bool map(const std::string& path);
    void unmap();

    std::int64_t size() const { return static_cast<std::int64_t>(m_size); }
    // Copies length bytes at offset into buffer; false, copying nothing, when they are not all
    // inside the view and the file.
    bool readAt(std::int64_t offset, void* buffer, std::size_t length) const;

private:
    RawFile m_file;
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};
