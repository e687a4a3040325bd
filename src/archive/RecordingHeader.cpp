/*
 * Reads fields at fixed offsets: a 2-byte version at 5, a 4-byte CRC at 7 and a 3-byte event count
 * at 11, ending at byte 14.
 */
#include "archive/RecordingHeader.h"

#include "archive/ArchiveFormat.h"
#include "archive/BigEndian.h"

#include <cstring>

bool RecordingHeader::hasMagic() const {
    return std::memcmp(m_bytes, ARCHIVE_MAGIC, ARCHIVE_MAGIC_SIZE) == 0;
}

void RecordingHeader::invalidate() {
    std::memset(m_bytes, 0, ARCHIVE_MAGIC_SIZE);
}

int RecordingHeader::version() const {
    return static_cast<int>(readBigEndianUnsigned(2, m_bytes, 5));
}

unsigned RecordingHeader::crc() const {
    return readBigEndian32(m_bytes, 7);
}

int RecordingHeader::numEvents() const {
    return static_cast<int>(readBigEndianUnsigned(3, m_bytes, 11));
}
