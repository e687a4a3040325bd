#pragma once

#include "archive/InflatingStreamBuf.h"

#include <istream>

// An input stream of the inflated bytes of a zlib stream read from another input stream.
class InflatingInputStream : public std::istream {
public:
    explicit InflatingInputStream(std::istream& source);

    const InflatingStreamBuf& inflater() const { return m_buffer; }

private:
    InflatingStreamBuf m_buffer;
};
