#include "archive/InflatingInputStream.h"

InflatingInputStream::InflatingInputStream(std::istream& source)
    : std::istream(nullptr), m_buffer(source) {
    rdbuf(&m_buffer);
}
