#pragma once

#include "archive/MonotonicClock.h"

#include <QtGlobal>

// Tells when a sound device that holds PCM has played nothing for longer than a bound. The
// time counts from the device's last progress, or from the moment it was last seen waiting
// (suspended, or with nothing to play), or from its last start or resume, whichever is latest:
// a new or resumed stream gets the whole bound to begin, however long it was paused.
class StallWatch {
public:
    StallWatch(qint64 boundMs, MonotonicClock::Source clock);

    // The stream starts or resumes: the time so far does not count.
    void restart();
    // Takes what the device has played and whether it waits; true once it stalls.
    bool observe(qint64 playedUSecs, bool waiting);

private:
    const qint64 m_boundMs;
    const MonotonicClock::Source m_clock;
    qint64 m_sinceMs = 0;
    qint64 m_playedUSecs = 0;
};
