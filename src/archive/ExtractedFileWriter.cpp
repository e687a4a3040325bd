/*
 * Writes a stream to a file while holding back its last kHeldBytes bytes, so that complete can
 * either write the held tail up to the final length or truncate the file. m_received counts every
 * byte given and m_written the bytes sent to the file. A writer destroyed while its file is still
 * open empties it.
 */
#include "archive/ExtractedFileWriter.h"

#include <algorithm>
#include <cstring>
#include <utility>

ExtractedFileWriter::ExtractedFileWriter(std::string path) : m_path(std::move(path)) {}

ExtractedFileWriter::~ExtractedFileWriter() {
    if (m_file.isOpen()) {
        m_file.truncate(0);
    }
}

bool ExtractedFileWriter::open() {
    m_received = 0;
    m_written = 0;
    m_heldSize = 0;
    return m_file.openForWriting(m_path);
}

bool ExtractedFileWriter::write(const unsigned char* data, std::size_t length) {
    m_received += static_cast<std::int64_t>(length);
    // With no open file the bytes are still counted, and the write reports success.
    if (!m_file.isOpen()) {
        return true;
    }
    // The held bytes come first, then the new ones; all but the last kHeldBytes of them go out.
    const std::size_t pending = m_heldSize + length;
    if (pending <= kHeldBytes) {
        std::memcpy(m_held + m_heldSize, data, length);
        m_heldSize = pending;
        return true;
    }
    // With 3 bytes held, a kHeldBytes of 4 and a 5-byte write: pending is 8 and leaving is 4,
    // taken as 3 from held and 1 from data; the last 4 bytes of data are then held.
    const std::size_t leaving = pending - kHeldBytes;
    const std::size_t fromHeld = std::min(leaving, m_heldSize);
    const std::size_t fromData = leaving - fromHeld;
    const bool written = writeOut(m_held, fromHeld) && writeOut(data, fromData);
    std::memmove(m_held, m_held + fromHeld, m_heldSize - fromHeld);
    std::memcpy(m_held + (m_heldSize - fromHeld), data + fromData, length - fromData);
    m_heldSize = kHeldBytes;
    return written;
}

bool ExtractedFileWriter::complete(std::int64_t length) {
    if (!m_file.isOpen()) {
        return false;
    }
    // The held bytes are exactly those received but not yet written, so a length above m_written
    // is served from them, and a length below it truncates the file.
    length = std::clamp<std::int64_t>(length, 0, m_received);
    const bool sized = length >= m_written
                           ? writeOut(m_held, static_cast<std::size_t>(length - m_written))
                           : m_file.truncate(length);
    // close runs even when sizing failed, and both must succeed.
    return m_file.close() && sized;
}

bool ExtractedFileWriter::writeOut(const unsigned char* data, std::size_t length) {
    if (length == 0) {
        return true;
    }
    m_written += static_cast<std::int64_t>(length);
    return m_file.write(data, length);
}
