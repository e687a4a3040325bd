#pragma once

#include "archive/InflatingStreamBuf.h"

#include <istream>

// An input stream of the inflated bytes of a zlib stream read from another input stream, in
// blocks of inputBlockSize bytes.
class InflatingInputStream : public std::istream {
public:
    explicit InflatingInputStream(std::istream& source,
                                  std::size_t inputBlockSize = InflatingStreamBuf::kBufferSize);

    const InflatingStreamBuf& inflater() const { return m_buffer; }

private:
    InflatingStreamBuf m_buffer;
};
