#include "archive/InflatingStreamBuf.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kWindowBits = 15;
// The most one inflate call is asked for, so that the count fits zlib's unsigned int.
constexpr std::size_t kMaxInflateChunk = std::size_t{1} << 30;

} // namespace

InflatingStreamBuf::InflatingStreamBuf(std::istream& source, std::size_t inputBlockSize)
    : m_source(source), m_inputBlockSize(std::max<std::size_t>(inputBlockSize, 1)),
      m_input(new char[m_inputBlockSize]) {
    const int result = inflateInit2(&m_zstream, kWindowBits);
    if (result == Z_OK) {
        m_initialised = true;
    } else {
        end(result);
    }
    setg(m_output + kPutBackSize, m_output + kPutBackSize, m_output + kPutBackSize);
}

InflatingStreamBuf::~InflatingStreamBuf() {
    if (m_initialised) {
        inflateEnd(&m_zstream);
    }
}

InflatingStreamBuf::int_type InflatingStreamBuf::underflow() {
    if (gptr() < egptr()) {
        return traits_type::to_int_type(*gptr());
    }
    keepPutBackBytes(gptr(), static_cast<std::size_t>(gptr() - eback()));
    const std::size_t kept = static_cast<std::size_t>(egptr() - eback());
    char* const fresh = m_output + kPutBackSize;
    const std::size_t produced = inflateInto(fresh, kBufferSize - kPutBackSize);
    if (produced == 0) {
        return traits_type::eof();
    }
    setg(fresh - kept, fresh, fresh + produced);
    return traits_type::to_int_type(*gptr());
}

// Large reads are inflated straight into the caller's memory: the same bytes as refill after
// refill through the output buffer, without copying them once more.
std::streamsize InflatingStreamBuf::xsgetn(char_type* destination, std::streamsize count) {
    std::streamsize delivered = 0;
    while (delivered < count) {
        const std::streamsize buffered = egptr() - gptr();
        const std::streamsize wanted = count - delivered;
        if (buffered > 0) {
            const std::streamsize taken = std::min(buffered, wanted);
            std::memcpy(destination + delivered, gptr(), static_cast<std::size_t>(taken));
            gbump(static_cast<int>(taken));
            delivered += taken;
        } else if (static_cast<std::size_t>(wanted) < kBufferSize - kPutBackSize) {
            if (traits_type::eq_int_type(underflow(), traits_type::eof())) {
                break;
            }
        } else {
            const std::size_t produced =
                inflateInto(destination + delivered, static_cast<std::size_t>(wanted));
            if (produced == 0) {
                break;
            }
            delivered += static_cast<std::streamsize>(produced);
            keepPutBackBytes(destination + delivered, static_cast<std::size_t>(delivered));
        }
    }
    return delivered;
}

// Inflates up to capacity bytes into out, reading input whenever it has run out, until out is
// full, the source has no more bytes or zlib reports anything but Z_OK. Returns the count.
std::size_t InflatingStreamBuf::inflateInto(char* out, std::size_t capacity) {
    if (m_ended) {
        return 0;
    }
    capacity = std::min(capacity, kMaxInflateChunk);
    m_zstream.next_out = reinterpret_cast<Bytef*>(out);
    m_zstream.avail_out = static_cast<uInt>(capacity);
    while (m_zstream.avail_out > 0) {
        if (m_zstream.avail_in == 0 && !readInput()) {
            break;
        }
        const int result = inflate(&m_zstream, Z_SYNC_FLUSH);
        if (result != Z_OK) {
            end(result);
            break;
        }
    }
    const std::size_t produced = capacity - m_zstream.avail_out;
    if (produced == 0 && !m_ended) {
        // The source ran out before the zlib stream was complete.
        end(Z_BUF_ERROR);
    }
    return produced;
}

bool InflatingStreamBuf::readInput() {
    m_source.read(m_input.get(), static_cast<std::streamsize>(m_inputBlockSize));
    const std::streamsize got = m_source.gcount();
    if (got <= 0) {
        return false;
    }
    m_zstream.next_in = reinterpret_cast<Bytef*>(m_input.get());
    m_zstream.avail_in = static_cast<uInt>(got);
    return true;
}

void InflatingStreamBuf::end(int result) {
    m_ended = true;
    m_result = result;
    if (m_zstream.avail_in > 0) {
        m_source.clear();
        m_source.seekg(-static_cast<std::streamoff>(m_zstream.avail_in), std::ios_base::cur);
        m_zstream.avail_in = 0;
    }
}

// Keeps up to the last kPutBackSize of the available bytes that end at deliveredEnd in front of
// an empty get area.
void InflatingStreamBuf::keepPutBackBytes(const char* deliveredEnd, std::size_t available) {
    const std::size_t keep = std::min(available, kPutBackSize);
    char* const fresh = m_output + kPutBackSize;
    std::memmove(fresh - keep, deliveredEnd - keep, keep);
    setg(fresh - keep, fresh, fresh);
}
