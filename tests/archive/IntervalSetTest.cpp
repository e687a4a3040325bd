/*
 * Tests IntervalSet, which holds half-open ranges [begin, end) and merges ranges that overlap or
 * touch. toString() reports size as the count of stored boundaries, two per interval, so size=4
 * means two intervals, and an empty range such as [5, 5) is kept as an interval of its own.
 * contains() is true only when a single interval holds the whole query; an empty query counts when
 * it lies inside an interval or at one of its ends. A death test checks the begin <= end
 * assertion, and a randomized test compares contains() with a per-position model.
 */
#include "archive/IntervalSet.h"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

namespace {

using Range = std::pair<unsigned, unsigned>;

// Adds in the given order, which matters: how a range merges depends on what the set already
// holds.
IntervalSet setOf(const std::vector<Range>& ranges) {
    IntervalSet set;
    for (const Range& range : ranges) {
        set.add(range.first, range.second);
    }
    return set;
}

TEST(IntervalSet, AddMergesWhatOverlapsOrTouches) {
    struct Case {
        std::vector<Range> adds;
        const char* expected;
    };
    // For {0,10},{20,30},{40,50},{5,45} the last add swallows all three intervals and the gaps
    // between them, leaving [0, 50). In [0,10),[50,50),[60,70) the empty range stays an interval
    // of its own because it neither touches nor lies inside another. The last case keeps an end of
    // 0xFFFFFFFF as it is.
    const Case cases[] = {
        {{}, "IntervalSet: size=0 intervals="},
        {{{0, 100}, {200, 300}}, "IntervalSet: size=4 intervals=[0, 100), [200, 300)"},
        {{{0, 100}, {200, 300}, {100, 200}}, "IntervalSet: size=2 intervals=[0, 300)"},
        {{{0, 100}, {50, 60}}, "IntervalSet: size=2 intervals=[0, 100)"},
        {{{0, 100}, {200, 300}, {150, 250}}, "IntervalSet: size=4 intervals=[0, 100), [150, 300)"},
        {{{0, 100}, {100, 150}}, "IntervalSet: size=2 intervals=[0, 150)"},
        {{{100, 200}, {50, 100}}, "IntervalSet: size=2 intervals=[50, 200)"},
        {{{300, 400}, {100, 200}}, "IntervalSet: size=4 intervals=[100, 200), [300, 400)"},
        {{{0, 10}, {20, 30}, {40, 50}, {5, 45}}, "IntervalSet: size=2 intervals=[0, 50)"},
        {{{10, 20}, {30, 40}, {0, 100}}, "IntervalSet: size=2 intervals=[0, 100)"},
        {{{10, 20}, {30, 40}, {20, 30}}, "IntervalSet: size=2 intervals=[10, 40)"},
        {{{5, 5}}, "IntervalSet: size=2 intervals=[5, 5)"},
        {{{5, 5}, {0, 5}}, "IntervalSet: size=2 intervals=[0, 5)"},
        {{{5, 5}, {5, 10}}, "IntervalSet: size=2 intervals=[5, 10)"},
        {{{5, 5}, {0, 10}}, "IntervalSet: size=2 intervals=[0, 10)"},
        {{{0, 100}, {5, 5}}, "IntervalSet: size=2 intervals=[0, 100)"},
        {{{0, 10}, {50, 50}, {60, 70}},
         "IntervalSet: size=6 intervals=[0, 10), [50, 50), [60, 70)"},
        {{{0xFFFFFF00u, 0xFFFFFFFFu}}, "IntervalSet: size=2 intervals=[4294967040, 4294967295)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setOf(c.adds).toString(), c.expected) << c.expected;
    }
}

TEST(IntervalSet, ContainsNeedsOneRangeHoldingAll) {
    const IntervalSet set = setOf({{0, 100}, {200, 300}});
    struct Case {
        Range query;
        bool expected;
    };
    // Empty queries at 100 and 300 hold because they sit at an interval's end, while those at 150
    // and 301 fall outside. [100, 200) and [0, 300) cross the gap, so no single interval holds
    // them.
    const Case cases[] = {
        {{0, 100}, true},   {{10, 20}, true},   {{100, 100}, true},  {{0, 0}, true},
        {{90, 101}, false}, {{99, 201}, false}, {{100, 200}, false}, {{150, 150}, false},
        {{200, 300}, true}, {{300, 300}, true}, {{299, 301}, false}, {{301, 301}, false},
        {{0, 300}, false},  {{250, 250}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(set.contains(c.query.first, c.query.second), c.expected)
            << c.query.first << ", " << c.query.second;
    }
    const IntervalSet empty;
    // An empty set holds not even an empty query.
    EXPECT_FALSE(empty.contains(0, 0));
    EXPECT_FALSE(empty.contains(0, 1));
    const IntervalSet point = setOf({{5, 5}});
    // A lone [5, 5) holds only the empty query at 5.
    EXPECT_TRUE(point.contains(5, 5));
    EXPECT_FALSE(point.contains(4, 5));
    EXPECT_FALSE(point.contains(5, 6));
}

// An inverted range would break the alternation of start and end boundaries; callers refuse
// such ranges before they get here, so meeting one is a fault of the program.
TEST(IntervalSetDeathTest, InvertedRangeIsAProgramFault) {
    // The threadsafe style runs the dying statement in a freshly started copy of the test binary
    // rather than in a plain fork.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    IntervalSet set = setOf({{0, 100}});
    // The second argument is a regular expression matched against what the dying child writes to
    // stderr.
    EXPECT_DEATH(set.add(50, 10), "begin <= end");
    EXPECT_DEATH(set.contains(50, 10), "begin <= end");
}

// Random adds against a model of covered positions: contains must agree for every range.
TEST(IntervalSet, AgreesWithAModelOfCoveredPositions) {
    constexpr unsigned kSpan = 120;
    std::mt19937 random(1234);
    std::uniform_int_distribution<unsigned> position(0, kSpan - 1);
    std::uniform_int_distribution<unsigned> width(1, 12);
    IntervalSet set;
    // 16 spare slots: begin reaches 119 and width 12, so end reaches 131 and the highest index
    // written is 130.
    std::vector<bool> covered(kSpan + 16, false);
    for (int round = 0; round < 60; ++round) {
        const unsigned begin = position(random);
        const unsigned end = begin + width(random);
        set.add(begin, end);
        for (unsigned i = begin; i < end; ++i) {
            covered[i] = true;
        }
        // The full check runs after rounds 9, 19, ..., 59, six times in all.
        if (round % 10 != 9) {
            continue;
        }
        for (unsigned b = 0; b < covered.size(); ++b) {
            bool allCovered = true;
            for (unsigned e = b; e < covered.size(); ++e) {
                // allCovered holds positions b..e-1 here, since e is folded in only after the
                // check, so a non-empty [b, e) is expected when all of them are covered. An empty
                // [b, b) is expected when b or b-1 is covered: with [3, 5) added, [5, 5) holds
                // through position 4 but [6, 6) does not.
                const bool expected = e > b ? allCovered : covered[b] || (b > 0 && covered[b - 1]);
                ASSERT_EQ(set.contains(b, e), expected) << b << ", " << e;
                allCovered = allCovered && covered[e];
            }
        }
    }
}

} // namespace
