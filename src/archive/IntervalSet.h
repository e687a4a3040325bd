#pragma once

#include <set>
#include <string>
#include <utility>

// A set of half-open ranges [begin, end) of 32-bit stream offsets, kept as ordered boundaries.
// Ranges that overlap or touch are merged on adding, so stored ranges never meet; an empty range
// added in a gap stays as it is until a later range covers or touches it.
class IntervalSet {
public:
    // Whether one stored range holds all of [begin, end).
    bool contains(unsigned begin, unsigned end) const;
    // Adds [begin, end), merging every stored range that overlaps or touches it.
    void add(unsigned begin, unsigned end);
    std::string toString() const;

private:
    // Boundary kinds. The probes sort after a start and before an end at the same position.
    static constexpr int kStart = 1;
    static constexpr int kProbeAfterStart = 2;
    static constexpr int kProbeBeforeEnd = 3;
    static constexpr int kEnd = 4;

    using Boundary = std::pair<unsigned, int>;

    std::set<Boundary> m_boundaries;
};
