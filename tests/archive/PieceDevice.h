#pragma once

#include <QIODevice>

#include <algorithm>
#include <vector>

// A write-only device that records the size of every write and accepts at most capacity bytes.
class PieceDevice : public QIODevice {
public:
    explicit PieceDevice(qint64 capacity = -1) : m_capacity(capacity) {}

    const std::vector<qint64>& pieces() const { return m_pieces; }
    qint64 received() const { return m_received; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 length) override {
        m_pieces.push_back(length);
        const qint64 accepted = m_capacity < 0 ? length : std::min(length, m_capacity - m_received);
        m_received += accepted;
        return accepted;
    }

private:
    qint64 m_capacity;
    qint64 m_received = 0;
    std::vector<qint64> m_pieces;
};
