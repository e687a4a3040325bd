/*
 * Holds the playback position and its serial behind a mutex, because the engine's thread and the
 * audio thread both use them.
 */
#include "platform/AxPlaybackPosition.h"

#include <QMutexLocker>

quint64 AxPlaybackPosition::restart(double seconds) {
    const QMutexLocker locker(&m_mutex);
    m_seconds = seconds;
    // Each seek, stop or close starts a new serial at the given position.
    return ++m_serial;
}

quint64 AxPlaybackPosition::serial() const {
    const QMutexLocker locker(&m_mutex);
    return m_serial;
}

double AxPlaybackPosition::seconds() const {
    const QMutexLocker locker(&m_mutex);
    return m_seconds;
}

void AxPlaybackPosition::report(quint64 serial, double seconds) {
    const QMutexLocker locker(&m_mutex);
    // For example after restart(10) yields serial 5, a late report(4, 50) is ignored, and so is
    // report(5, 9.9), because the position only moves forward within a serial.
    if (serial == m_serial && seconds > m_seconds) {
        m_seconds = seconds;
    }
}
