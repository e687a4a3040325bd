#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A read-only view of a whole file in memory, released on destruction. Meant for a file that this
// process wrote and keeps to itself (a temporary file of mode 0600): its size is taken when it is
// mapped, and reads are served from the view without a system call. A file that may have been
// changed since is mapped again.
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
    // inside the view.
    bool readAt(std::int64_t offset, void* buffer, std::size_t length) const;

private:
    const unsigned char* m_data = nullptr;
    std::size_t m_size = 0;
};
