#pragma once

#include <QMutex>

// The position of the clip being played, written by the audio thread and read live by the GUI
// thread. Every restart (a new clip, a seek, a stop) opens a new serial; the audio thread's
// reports for an older serial are ignored, so a stale position never overwrites a new one.
class PlaybackPosition {
public:
    // Sets the position and opens a new serial, which it returns.
    quint64 restart(double seconds);
    quint64 serial() const;
    double seconds() const;
    // Moves the position forward when the serial is still current; never backwards.
    void report(quint64 serial, double seconds);

private:
    mutable QMutex m_mutex;
    quint64 m_serial = 0;
    double m_seconds = 0.0;
};
