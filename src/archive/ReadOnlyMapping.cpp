/*
 * Maps a whole file shared and read-only. A null m_data with m_size 0 is the empty view, which
 * accepts only zero-length reads at offset 0.
 */
#include "archive/ReadOnlyMapping.h"

#include "archive/RawFile.h"

#include <cstring>
#include <sys/mman.h>

ReadOnlyMapping::~ReadOnlyMapping() {
    unmap();
}

// The descriptor is closed once the view exists: the view keeps the file's pages.
bool ReadOnlyMapping::map(const std::string& path) {
    unmap();
    RawFile file;
    if (!file.openForReading(path)) {
        return false;
    }
    const std::int64_t size = file.size();
    // mmap rejects length 0, so an empty file is left as the empty view and counts as success.
    if (size == 0) {
        return true;
    }
    // A negative size means fstat failed, and is treated as a mapping failure.
    void* data = size < 0 ? MAP_FAILED
                          : ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED,
                                   file.descriptor(), 0);
    if (data == MAP_FAILED) {
        return false;
    }
    m_data = static_cast<const unsigned char*>(data);
    m_size = static_cast<std::size_t>(size);
    return true;
}

void ReadOnlyMapping::unmap() {
    if (m_data != nullptr) {
        ::munmap(const_cast<unsigned char*>(m_data), m_size);
    }
    m_data = nullptr;
    m_size = 0;
}

bool ReadOnlyMapping::readAt(std::int64_t offset, void* buffer, std::size_t length) const {
    // Checked without computing offset + length, so it cannot overflow. For example, with m_size
    // 100, offset 90 and length 20, 20 exceeds the 10 bytes left.
    if (offset < 0 || static_cast<std::uint64_t>(offset) > m_size ||
        length > m_size - static_cast<std::size_t>(offset)) {
        return false;
    }
    // Returns before memcpy, which an empty view would otherwise reach with a null m_data.
    if (length == 0) {
        return true;
    }
    std::memcpy(buffer, m_data + offset, length);
    return true;
}
