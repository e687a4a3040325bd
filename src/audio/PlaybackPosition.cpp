/*
 * Each member locks one mutex, so the serial and the position change together between the audio
 * and GUI threads.
 */
#include "audio/PlaybackPosition.h"

#include <QMutexLocker>

quint64 PlaybackPosition::restart(double seconds) {
    const QMutexLocker locker(&m_mutex);
    m_seconds = seconds;
    return ++m_serial;
}

quint64 PlaybackPosition::serial() const {
    const QMutexLocker locker(&m_mutex);
    return m_serial;
}

double PlaybackPosition::seconds() const {
    const QMutexLocker locker(&m_mutex);
    return m_seconds;
}

void PlaybackPosition::report(quint64 serial, double seconds) {
    const QMutexLocker locker(&m_mutex);
    // At 5.0 s, a current report of 4.9 is ignored.
    if (serial == m_serial && seconds > m_seconds) {
        m_seconds = seconds;
    }
}
