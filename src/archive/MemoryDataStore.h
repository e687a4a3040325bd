#pragma once

#include "archive/DataStore.h"

#include <QByteArray>

// A DataStore that keeps the stream's bytes in memory at their offsets. The array grows only as
// bytes arrive, so a range longer than its source allocates no more than the source gives.
class MemoryDataStore : public DataStore {
public:
    MemoryDataStore() = default;

protected:
    int readImpl(unsigned offset, unsigned length, QIODevice* dst) override;
    unsigned insertImpl(unsigned offset, unsigned length, QIODevice* src) override;
    bool acceptsStartBeforeSizeIsKnown(unsigned offset) const override;

private:
    unsigned copyFrom(QIODevice* src, unsigned offset, unsigned length);

    QByteArray m_bytes;
};
