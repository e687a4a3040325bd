#pragma once

#include <QtGlobal>

#include <vector>

// A fixed-capacity byte FIFO between the decoder and the audio output.
class RingBuffer {
public:
    explicit RingBuffer(qsizetype capacity);

    qsizetype capacity() const { return qsizetype(m_data.size()); }
    qsizetype size() const { return m_size; }
    qsizetype freeSpace() const { return capacity() - m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Both copy as much as fits and return the number of bytes copied.
    qsizetype write(const char* data, qsizetype length);
    qsizetype read(char* data, qsizetype length);
    // Drops up to length bytes from the front; returns how many were dropped.
    qsizetype skip(qsizetype length);
    void clear();

private:
    std::vector<char> m_data;
    qsizetype m_head = 0;
    qsizetype m_size = 0;
};
