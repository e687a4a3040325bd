#pragma once

#include "archive/FileDataStore.h"

#include <cstdint>
#include <map>
#include <vector>

// A DataStore whose temporary file holds the ranges back to back in order of arrival, found
// through an index of records. Bytes are never moved: a range that continues the last arrival
// extends its record, any other range gets a record of its own, also when it arrived before.
// Where records overlap, the first to arrive serves the bytes.
class IndexedFileDataStore : public FileDataStore {
public:
    struct IndexRecord {
        unsigned offset;
        unsigned length;
        std::uint64_t fileOffset;
    };

    IndexedFileDataStore();
    ~IndexedFileDataStore() override;

    IndexedFileDataStore(const IndexedFileDataStore&) = delete;
    IndexedFileDataStore& operator=(const IndexedFileDataStore&) = delete;

    const std::vector<IndexRecord>& index() const { return m_index; }

protected:
    int readImpl(unsigned offset, unsigned length, QIODevice* dst) override;
    unsigned insertImpl(unsigned offset, unsigned length, QIODevice* src) override;

private:
    // Stream bytes [key, end) are file bytes from fileOffset on.
    struct Segment {
        unsigned end;
        std::uint64_t fileOffset;
    };
    using SegmentMap = std::map<unsigned, Segment>;

    // The shortest view of the file that is made, so that small files are not mapped often.
    static constexpr std::uint64_t kMinimumViewLength = 1 << 20;

    static unsigned writeTo(QIODevice* dst, const char* bytes, unsigned n);
    const char* viewOf(std::uint64_t fileOffset, unsigned n);
    void unmapView();
    // Copies n file bytes from fileOffset to dst; returns how many arrived there.
    unsigned copyFileRangeTo(QIODevice* dst, std::uint64_t fileOffset, unsigned n);
    void addRecord(unsigned offset, unsigned length, std::uint64_t fileOffset);
    void mapUncoveredBytes(unsigned begin, unsigned end, std::uint64_t fileOffset);
    void mapSegment(SegmentMap::iterator next, unsigned begin, unsigned end,
                    std::uint64_t fileOffset);
    void discardFrom(qint64 fileEnd);

    std::vector<IndexRecord> m_index;
    // Every stored byte once, at the place of its first arrival: the lookup for reads.
    SegmentMap m_segments;
    // A read-only view of the file from its start; it may reach past the file's end, where
    // nothing is read.
    const char* m_view = nullptr;
    std::uint64_t m_viewLength = 0;
};
