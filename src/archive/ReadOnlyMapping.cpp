#include "archive/ReadOnlyMapping.h"

#include <cstring>
#include <sys/mman.h>

ReadOnlyMapping::~ReadOnlyMapping() {
    unmap();
}

bool ReadOnlyMapping::map(const std::string& path) {
    unmap();
    if (!m_file.openForReading(path)) {
        return false;
    }
    const std::int64_t size = m_file.size();
    if (size == 0) {
        return true;
    }
    void* data = size < 0 ? MAP_FAILED
                          : ::mmap(nullptr, static_cast<std::size_t>(size), PROT_READ, MAP_SHARED,
                                   m_file.descriptor(), 0);
    if (data == MAP_FAILED) {
        m_file.close();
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
    m_file.close();
}

bool ReadOnlyMapping::readAt(std::int64_t offset, void* buffer, std::size_t length) const {
    if (offset < 0 || static_cast<std::uint64_t>(offset) > m_size ||
        length > m_size - static_cast<std::size_t>(offset)) {
        return false;
    }
    if (length == 0) {
        return true;
    }
    if (offset + static_cast<std::int64_t>(length) > m_file.size()) {
        return false;
    }
    std::memcpy(buffer, m_data + offset, length);
    return true;
}
