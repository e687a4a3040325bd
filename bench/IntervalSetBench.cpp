// IntervalSet: 10^5 disjoint adds in random order, then 10^6 availability queries. Baseline: the
// same number of insertions into, and pairs of searches in, a bare std::set of boundaries.
#include "archive/IntervalSet.h"

#include "BenchClock.h"

#include <cstdio>
#include <numeric>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kAdds = 100000;
constexpr unsigned kQueries = 1000000;
// Slot s becomes add(20s, 20s + 10), leaving a gap of 10 before the next slot, so no two adds
// touch.
constexpr unsigned kSpacing = 20;
constexpr int kRounds = 7;

struct Figures {
    double adds;
    double queries;
};

Figures timeIntervalSet(const std::vector<unsigned>& slots,
                        const std::vector<std::pair<unsigned, unsigned>>& queries, long& hits) {
    IntervalSet set;
    Figures figures{};
    figures.adds = BenchClock::seconds([&] {
        for (unsigned slot : slots) {
            // For example, slot 3 adds (60, 70).
            set.add(slot * kSpacing, slot * kSpacing + kSpacing / 2);
        }
    });
    figures.queries = BenchClock::seconds([&] {
        for (const auto& query : queries) {
            // Each query adds 1 to hits when contains is true and 0 when it is false.
            hits += set.contains(query.first, query.second);
        }
    });
    return figures;
}

Figures timeBareSet(const std::vector<unsigned>& slots,
                    const std::vector<std::pair<unsigned, unsigned>>& queries, long& hits) {
    // Each boundary is a pair: a begin is tagged 1 and an end is tagged 4.
    std::set<std::pair<unsigned, int>> set;
    Figures figures{};
    figures.adds = BenchClock::seconds([&] {
        for (unsigned slot : slots) {
            set.insert({slot * kSpacing, 1});
            set.insert({slot * kSpacing + kSpacing / 2, 4});
        }
    });
    figures.queries = BenchClock::seconds([&] {
        for (const auto& query : queries) {
            // Tags 2 and 3 sort between a begin (1) and an end (4) at the same position. Equal
            // upper bounds therefore mean no boundary lies between the query's two points. For
            // slot 3, (62, 66) gives (70,4) twice and counts as a hit, while (58, 62) gives (60,1)
            // and (70,4) and does not. A query wholly inside a gap also gives equal bounds.
            const auto p = set.upper_bound({query.first, 2});
            hits += p == set.upper_bound({query.second, 3});
        }
    });
    return figures;
}

} // namespace

int main() {
    std::mt19937 random(42);
    std::vector<unsigned> slots(kAdds);
    std::iota(slots.begin(), slots.end(), 0u);
    std::shuffle(slots.begin(), slots.end(), random);
    // Query starts run over 0..2,000,000 and lengths over 0..10, so queries fall in slots, in gaps
    // or across boundaries.
    std::uniform_int_distribution<unsigned> begin(0, kAdds * kSpacing);
    std::uniform_int_distribution<unsigned> length(0, kSpacing / 2);
    std::vector<std::pair<unsigned, unsigned>> queries(kQueries);
    for (auto& query : queries) {
        query.first = begin(random);
        query.second = query.first + length(random);
    }

    std::vector<double> adds, queryTimes, bareAdds, bareQueries;
    long hits = 0;
    long bareHits = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Each round builds both structures afresh, the bare set first. Hits keep accumulating
        // across all rounds.
        const Figures bare = timeBareSet(slots, queries, bareHits);
        const Figures figures = timeIntervalSet(slots, queries, hits);
        bareAdds.push_back(bare.adds);
        bareQueries.push_back(bare.queries);
        adds.push_back(figures.adds);
        queryTimes.push_back(figures.queries);
    }
    // Median seconds divided by the operation count, times 1e9, give nanoseconds per operation.
    const double addNs = BenchClock::median(adds) / kAdds * 1e9;
    const double bareAddNs = BenchClock::median(bareAdds) / kAdds * 1e9;
    const double queryNs = BenchClock::median(queryTimes) / kQueries * 1e9;
    const double bareQueryNs = BenchClock::median(bareQueries) / kQueries * 1e9;
    std::printf("IntervalSet, %u disjoint adds in random order, %u queries (%ld hits, baseline "
                "%ld), median of %d rounds\n",
                kAdds, kQueries, hits / kRounds, bareHits / kRounds, kRounds);
    std::printf("  add:      %7.1f ns/op   bare std::set baseline %7.1f ns/op   ratio %.2f\n",
                addNs, bareAddNs, addNs / bareAddNs);
    std::printf("  contains: %7.1f ns/op   bare std::set baseline %7.1f ns/op   ratio %.2f\n",
                queryNs, bareQueryNs, queryNs / bareQueryNs);
    return 0;
}
