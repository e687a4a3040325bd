#pragma once

#include "archive/IntervalSet.h"

#include <QMutex>
#include <QObject>

#include <cstddef>
#include <cstdint>
#include <string>

class QIODevice;

// Keeps the pieces of one byte stream of a streamed recording at their stream offsets, remembers
// which ranges have arrived and copies complete ranges out. The variants decide where the bytes
// live. Ranges whose end does not fit in 32 bits, or lies past the stream's declared size, are
// refused: they are never stored, never available and never read.
class DataStore : public QObject {
    Q_OBJECT

public:
    DataStore();
    ~DataStore() override;

    bool isAvailable(unsigned offset, unsigned length);
    // Writes the range to dst when all of it has arrived; returns the bytes written, else 0.
    int read(unsigned offset, unsigned length, QIODevice* dst);
    // Stores length bytes read from src at offset, then announces the range with dataAvailable.
    void insert(unsigned offset, unsigned length, QIODevice* src);
    std::string availableToString();
    // Inserts that reach past this many bytes are refused from now on.
    void setStreamSize(std::uint64_t size);

signals:
    void dataAvailable(size_t offset, size_t length);

protected:
    // Both run under the data lock. insertImpl returns how many bytes of the range it stored,
    // counted from offset; it raises when it cannot store them.
    virtual int readImpl(unsigned offset, unsigned length, QIODevice* dst) = 0;
    virtual unsigned insertImpl(unsigned offset, unsigned length, QIODevice* src) = 0;

private:
    bool isInsideStream(unsigned offset, unsigned length) const;
    void refuseInsert(unsigned offset, unsigned length, QIODevice* src);

    QMutex m_rangeMutex;
    QMutex m_dataMutex;
    IntervalSet m_available;
    std::uint64_t m_streamSize;
};
