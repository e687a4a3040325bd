/*
 * The istream base is built first, so the member buffer is attached afterwards.
 */
#include "archive/InflatingInputStream.h"

InflatingInputStream::InflatingInputStream(std::istream& source, std::size_t inputBlockSize)
    : std::istream(nullptr), m_buffer(source, inputBlockSize) {
    rdbuf(&m_buffer);
}
