#pragma once

#include "archive/DataStore.h"

#include <QByteArray>

// A DataStore that keeps the stream's bytes in memory at their offsets.
class MemoryDataStore : public DataStore {
public:
    MemoryDataStore() = default;

protected:
    int readImpl(unsigned offset, unsigned length, QIODevice* dst) override;
    unsigned insertImpl(unsigned offset, unsigned length, QIODevice* src) override;

private:
    QByteArray m_bytes;
};
