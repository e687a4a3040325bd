#include "audio/internal/StallWatch.h"

#include <gtest/gtest.h>

namespace {

constexpr qint64 kBoundMs = 3000;

// A device that holds PCM stalls once it has played nothing for longer than the bound, counted
// from its start or resume, its last progress or the last time it waited (empty or suspended).
// A pause of any length is no stall: after a resume the device has the whole bound to play
// again, whether the pause came before it had played anything or in the middle of playing.
TEST(StallWatchTest, ADeviceStallsOnlyAfterTheBoundWithoutProgressWaitingOrAResume) {
    struct Step {
        qint64 advanceMs;
        bool resumed;
        qint64 playedUSecs;
        bool waiting;
        bool stalled;
    };
    const Step steps[] = {
        {kBoundMs, false, 0, false, false},           // a new stream has the whole bound to begin
        {1, false, 0, false, true},                   // and stalls past it
        {0, false, 1000, false, false},               // progress clears it
        {kBoundMs, false, 1000, false, false},        // the bound counts from that progress
        {5000, false, 1000, true, false},             // waiting for PCM is no stall, however long
        {kBoundMs + 1, false, 1000, false, true},     // holding PCM again, the bound counts anew
        {10000, false, 2000, false, false},           // late progress still clears it
        {kBoundMs / 2, false, 1500, false, false},    // a played time that goes back is no progress
        {kBoundMs / 2 + 1, false, 2000, false, true}, // so the bound counts from real progress
        {0, false, 3000, false, false},               // playing, then paused mid-stream:
        {600000, true, 3000, false, false},           // a resume after ten minutes
        {kBoundMs, false, 3000, false, false},        // has the whole bound
        {1, false, 3000, false, true},                // and no more
        {0, false, 3000, true, false},                // paused while empty, before any sound:
        {kBoundMs + 1500, true, 3000, false, false},  // the resume has the whole bound too
        {kBoundMs, false, 3000, false, false},
        {1, false, 3000, false, true},
    };
    qint64 nowMs = 1000;
    StallWatch watch(kBoundMs, [&nowMs] { return nowMs; });
    int index = 0;
    for (const Step& step : steps) {
        nowMs += step.advanceMs;
        if (step.resumed) {
            watch.restart();
        }
        EXPECT_EQ(watch.observe(step.playedUSecs, step.waiting), step.stalled) << "step " << index;
        ++index;
    }
}

} // namespace
