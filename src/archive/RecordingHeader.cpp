#include "archive/RecordingHeader.h"

#include "archive/ArchiveFormat.h"

#include <cstring>

bool RecordingHeader::hasMagic() const {
    return std::memcmp(m_bytes, ARCHIVE_MAGIC, ARCHIVE_MAGIC_SIZE) == 0;
}

void RecordingHeader::invalidate() {
    std::memset(m_bytes, 0, ARCHIVE_MAGIC_SIZE);
}

int RecordingHeader::version() const {
    return (m_bytes[5] << 8) | m_bytes[6];
}

unsigned RecordingHeader::crc() const {
    return (static_cast<unsigned>(m_bytes[7]) << 24) | (static_cast<unsigned>(m_bytes[8]) << 16) |
           (static_cast<unsigned>(m_bytes[9]) << 8) | m_bytes[10];
}

int RecordingHeader::numEvents() const {
    return (m_bytes[11] << 16) | (m_bytes[12] << 8) | m_bytes[13];
}
