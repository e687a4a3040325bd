#pragma once

#include <QtGlobal>

#include <functional>

// Milliseconds of a monotonic clock with an arbitrary origin. Classes that space or measure time
// hold a Source, this clock by default, so that tests can drive time themselves.
class MonotonicClock {
public:
    using Source = std::function<qint64()>;

    static qint64 milliseconds();
};
