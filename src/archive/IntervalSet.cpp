/*
 * Ranges are stored as start and end boundaries in an ordered set. Lookups probe with pairs whose
 * kind sorts between a start and an end at the same position, so a range touching the probe counts
 * as next to it rather than past it.
 */
#include "archive/IntervalSet.h"

#include "archive/Assert.h"

#include <iterator>

bool IntervalSet::contains(unsigned begin, unsigned end) const {
    OMBREVIA_ASSERT(begin <= end);
    // p and q are the first boundaries past begin and past end. The range is contained when both
    // are the same end boundary: with [10,20) stored, contains(12,18) finds (20, end) twice, while
    // contains(15,25) gets end() for q.
    const auto p = m_boundaries.upper_bound({begin, kProbeAfterStart});
    const auto q = m_boundaries.upper_bound({end, kProbeBeforeEnd});
    return p != m_boundaries.end() && q != m_boundaries.begin() && p == q && p->second == kEnd;
}

void IntervalSet::add(unsigned begin, unsigned end) {
    OMBREVIA_ASSERT(begin <= end);
    const auto p = m_boundaries.upper_bound({begin, kProbeAfterStart});
    // Every new boundary goes right before the probe's answer, which serves as the hint.
    if (p == m_boundaries.end()) {
        m_boundaries.emplace_hint(p, begin, kStart);
        m_boundaries.emplace_hint(m_boundaries.end(), end, kEnd);
        return;
    }
    // A preceding start means begin lies inside a stored range, or at its start, and that range is
    // extended. With [10,20) stored, add(20,30) reuses the start at 10.
    const bool beginsInGap = p == m_boundaries.begin() || std::prev(p)->second == kEnd;
    const auto first = beginsInGap ? m_boundaries.emplace_hint(p, begin, kStart) : std::prev(p);
    auto last = m_boundaries.upper_bound({end, kProbeBeforeEnd});
    // An end that falls in a gap or past everything gets a new end boundary; otherwise the stored
    // end after it closes the merged range.
    if (last == m_boundaries.end() || last->second == kStart) {
        last = m_boundaries.emplace_hint(last, end, kEnd);
    }
    // Every boundary strictly between the two is swallowed, such as the old end at 20 in the
    // example.
    m_boundaries.erase(std::next(first), last);
}

std::string IntervalSet::toString() const {
    std::string text = "IntervalSet: size=" + std::to_string(m_boundaries.size()) + " intervals=";
    const char* separator = "";
    for (const Boundary& boundary : m_boundaries) {
        text += separator;
        separator = ", ";
        const std::string position = std::to_string(boundary.first);
        if (boundary.second == kStart) {
            text += "[" + position;
        } else if (boundary.second == kEnd) {
            text += position + ")";
        } else {
            // Any other kind is printed with its number.
            text += "BUG! {" + position + ";" + std::to_string(boundary.second) + "}";
        }
    }
    return text;
}
