/*
 * Simulates playback of a clip that is only a length in milliseconds, using a single-shot QTimer
 * re-armed every 100 ms while playing. play() records the position and the clock reading at that
 * moment; each tick derives the position from the time elapsed since then, clamps it to the
 * length, emits positionChanged and either re-arms or emits endOfMedia. stop(), pause() and
 * jumpTo() stop or re-base that computation, while volume, mute, buffering and errors are no-ops
 * or fixed values.
 */
#include "media/NoAudioMediaPlayer.h"

#include "archive/Assert.h"

#include <QTimer>

#include <utility>

NoAudioMediaPlayer::NoAudioMediaPlayer(bool autoStart)
    : m_timer(new QTimer(this)), m_autoStart(autoStart) {
    m_timer->setObjectName("playbackTimer");
    // Single-shot, so each tick decides whether another follows and no tick fires after the end.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &NoAudioMediaPlayer::slotPlaybackTimer);
}

void NoAudioMediaPlayer::setClock(MonotonicClock::Source clock) {
    m_clock = std::move(clock);
}

void NoAudioMediaPlayer::setVolume(int) {}

void NoAudioMediaPlayer::setMuted(bool) {}

// m_position is kept in whole milliseconds; 2500 reads as 2.5 seconds.
double NoAudioMediaPlayer::getPosition() {
    return m_position / 1000.0;
}

void NoAudioMediaPlayer::setAutoStart(bool autoStart) {
    m_autoStart = autoStart;
}

// Sets the length but keeps the current position, so a clip set after a pause resumes where it
// was.
void NoAudioMediaPlayer::setMediaFileUrl(const QString& url) {
    setDurationFromUrl(url);
    if (m_autoStart) {
        play();
    }
}

void NoAudioMediaPlayer::play() {
    // Position and clock are captured together; every tick measures from this pair, so a late tick
    // does not make the position drift.
    m_state = Playing;
    m_startPosition = m_position;
    m_playStartedAt = m_clock();
    // At or past the end the tick still runs, at once, so that the end is reported; never
    // inside this call.
    m_timer->start(m_position < m_duration ? k_tickMilliseconds : 0);
}

void NoAudioMediaPlayer::play(const QString& url) {
    setDurationFromUrl(url);
    play();
}

// Stopping rewinds to 0; pausing keeps the position.
void NoAudioMediaPlayer::stop() {
    m_state = Stopped;
    m_timer->stop();
    m_position = 0;
}

void NoAudioMediaPlayer::pause() {
    m_state = Paused;
    m_timer->stop();
}

bool NoAudioMediaPlayer::isPlaying() {
    return m_state == Playing;
}

bool NoAudioMediaPlayer::isPaused() {
    return m_state == Paused;
}

bool NoAudioMediaPlayer::isStopped() {
    return m_state == Stopped;
}

void NoAudioMediaPlayer::jumpTo(double seconds) {
    // Seconds become milliseconds, truncated: 2.5 gives 2500, 1.0009 gives 1000. No clamping
    // happens here; a target past the end is clamped by the next tick.
    m_position = static_cast<int>(seconds * 1000);
    // While playing, play() re-bases the elapsed-time computation on the new position; when paused
    // or stopped only the position changes.
    if (isPlaying()) {
        m_timer->stop();
        play();
    }
}

int NoAudioMediaPlayer::getBufferingProgress() {
    return 0;
}

int NoAudioMediaPlayer::getErrorCode() {
    return 0;
}

QString NoAudioMediaPlayer::getErrorDescription() {
    return "No error";
}

double NoAudioMediaPlayer::getDuration() {
    return m_duration / 1000.0;
}

void NoAudioMediaPlayer::slotPlaybackTimer() {
    // Example: play() at clock 10000 ms from position 2500; a tick at clock 10350 gives 10350 -
    // 10000 + 2500 = 2850.
    const qint64 position = m_clock() - m_playStartedAt + m_startPosition;
    // Clamped to the length so the reported position never passes the end.
    m_position = position < m_duration ? static_cast<int>(position) : m_duration;
    emit positionChanged(m_position / 1000.0);
    if (m_position < m_duration) {
        m_timer->start(k_tickMilliseconds);
    } else {
        // The timer is not re-armed, so endOfMedia is emitted once per play that reaches the end.
        emit endOfMedia();
    }
}

void NoAudioMediaPlayer::setDurationFromUrl(const QString& url) {
    bool ok = false;
    // The url is parsed as a decimal millisecond count; a url that is not a number asserts, and
    // the length is then whatever toInt returned.
    m_duration = url.toInt(&ok, 10);
    OMBREVIA_ASSERT(ok);
}
