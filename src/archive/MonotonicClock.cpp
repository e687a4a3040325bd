/*
 * Reads steady_clock, which never goes backwards, as whole milliseconds since its epoch.
 */
#include "archive/MonotonicClock.h"

#include <chrono>

qint64 MonotonicClock::milliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
