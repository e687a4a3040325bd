#pragma once

#include <zlib.h>

#include <cstddef>
#include <istream>
#include <memory>
#include <streambuf>

// A read-only stream buffer that inflates a zlib stream (RFC 1950) read from another input
// stream, the source. The source is read in blocks of up to 4096 bytes, or of the size the
// owner asks for; each refill of the 4096-byte output buffer inflates up to 4092 bytes behind
// the 4 bytes kept for putting back.
//
// The inflated data ends at the end of the zlib stream, at the first zlib error, or when the
// source runs out, whichever comes first: a damaged stream simply ends early. zlibResult() then
// tells which it was. Once the stream has ended, the compressed bytes read but not consumed are
// pushed back, so that the source stands just behind the compressed data.
class InflatingStreamBuf : public std::streambuf {
public:
    static constexpr std::size_t kBufferSize = 4096;
    static constexpr std::size_t kPutBackSize = 4;

    explicit InflatingStreamBuf(std::istream& source, std::size_t inputBlockSize = kBufferSize);
    ~InflatingStreamBuf() override;

    InflatingStreamBuf(const InflatingStreamBuf&) = delete;
    InflatingStreamBuf& operator=(const InflatingStreamBuf&) = delete;

    bool hasEnded() const { return m_ended; }
    // Z_STREAM_END after a complete stream; otherwise the zlib result that ended it (Z_BUF_ERROR
    // when the source ran out first). Z_OK while the stream goes on.
    int zlibResult() const { return m_result; }
    // zlib's description of an error, or null.
    const char* zlibMessage() const { return m_zstream.msg; }

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char_type* destination, std::streamsize count) override;

private:
    std::size_t inflateInto(char* out, std::size_t capacity);
    bool readInput();
    void end(int result);
    void keepPutBackBytes(const char* deliveredEnd, std::size_t delivered);

    std::istream& m_source;
    z_stream m_zstream{};
    bool m_initialised = false;
    bool m_ended = false;
    int m_result = Z_OK;
    std::size_t m_inputBlockSize;
    std::unique_ptr<char[]> m_input;
    char m_output[kBufferSize];
};
