/*
 * Measures time on the supplied clock since the last restart, progress or waiting observation, and
 * reports a stall once that time is strictly above the bound.
 */
#include "audio/internal/StallWatch.h"

#include <algorithm>
#include <utility>

StallWatch::StallWatch(qint64 boundMs, MonotonicClock::Source clock)
    : m_boundMs(boundMs), m_clock(std::move(clock)), m_sinceMs(m_clock()) {}

void StallWatch::restart() {
    m_sinceMs = m_clock();
}

bool StallWatch::observe(qint64 playedUSecs, bool waiting) {
    if (playedUSecs > m_playedUSecs || waiting) {
        restart();
    }
    m_playedUSecs = std::max(m_playedUSecs, playedUSecs);
    return m_clock() - m_sinceMs > m_boundMs;
}
