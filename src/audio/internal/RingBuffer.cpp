/*
 * A fixed-size circular byte queue. m_head is the oldest byte and m_size bytes follow it, wrapping
 * past the end of m_data. write() and read() copy in at most two memcpy pieces.
 */
#include "audio/internal/RingBuffer.h"

#include <algorithm>
#include <cstring>

// A capacity of at least 1 keeps every % capacity() from dividing by zero.
RingBuffer::RingBuffer(qsizetype capacity) : m_data(size_t(std::max<qsizetype>(capacity, 1))) {}

qsizetype RingBuffer::write(const char* data, qsizetype length) {
    const qsizetype count = std::min(length, freeSpace());
    qsizetype tail = (m_head + m_size) % capacity();
    qsizetype done = 0;
    while (done < count) {
        // With capacity 8, tail 6 and 4 bytes to write, 2 go to the end and 2 wrap to index 0.
        const qsizetype chunk = std::min(count - done, capacity() - tail);
        std::memcpy(m_data.data() + tail, data + done, size_t(chunk));
        done += chunk;
        tail = (tail + chunk) % capacity();
    }
    m_size += count;
    return count;
}

qsizetype RingBuffer::read(char* data, qsizetype length) {
    const qsizetype count = std::min(length, m_size);
    qsizetype done = 0;
    while (done < count) {
        const qsizetype chunk = std::min(count - done, capacity() - m_head);
        std::memcpy(data + done, m_data.data() + m_head, size_t(chunk));
        done += chunk;
        m_head = (m_head + chunk) % capacity();
    }
    m_size -= count;
    return count;
}

// Like read() but without copying; the silent clock uses it to consume PCM.
qsizetype RingBuffer::skip(qsizetype length) {
    const qsizetype count = std::min(length, m_size);
    m_head = (m_head + count) % capacity();
    m_size -= count;
    return count;
}

void RingBuffer::clear() {
    m_head = 0;
    m_size = 0;
}
