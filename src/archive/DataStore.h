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
// refused: they are never stored, never available and never read. Until the owner declares the
// size, a store that keeps bytes at their stream offsets also refuses a range that starts beyond
// the bytes it holds, so that no offset from outside makes it allocate or write the gap.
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
    // Inserts that reach past this many bytes are refused from now on; inserts up to it may
    // start anywhere.
    void setStreamSize(std::uint64_t size);

signals:
    void dataAvailable(size_t offset, size_t length);

protected:
    // Both run under the data lock. insertImpl returns how many bytes of the range it stored,
    // counted from offset; it raises when it cannot store them.
    virtual int readImpl(unsigned offset, unsigned length, QIODevice* dst) = 0;
    virtual unsigned insertImpl(unsigned offset, unsigned length, QIODevice* src) = 0;
    // Whether a range may start at offset while the stream's size is unknown. Runs under the
    // data lock.
    virtual bool acceptsStartBeforeSizeIsKnown(unsigned offset) const;

private:
    // Why an insert of the range is refused, or null when it is not.
    const char* refusal(unsigned offset, unsigned length) const;
    void refuseInsert(unsigned offset, unsigned length, QIODevice* src, const char* reason);

    QMutex m_rangeMutex;
    QMutex m_dataMutex;
    IntervalSet m_available;
    std::uint64_t m_streamSize;
    bool m_streamSizeKnown = false;
};
