#pragma once

#include "archive/FileDataStore.h"

// A DataStore whose temporary file holds byte i of the stream at byte i; gaps hold filler.
// A range inserted again overwrites the same bytes.
class FileMappedDataStore : public FileDataStore {
public:
    FileMappedDataStore();

protected:
    int readImpl(unsigned offset, unsigned length, QIODevice* dst) override;
    unsigned insertImpl(unsigned offset, unsigned length, QIODevice* src) override;
    bool acceptsStartBeforeSizeIsKnown(unsigned offset) const override;

private:
    void appendFillerUpTo(unsigned offset);
};
