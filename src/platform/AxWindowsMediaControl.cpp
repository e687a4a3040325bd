/*
 * Implements the media player control on an AudioEngine: setFileName opens a clip, Play, Pause,
 * Stop and seeks drive the engine, and the engine's opened, failed, ended and buffering signals
 * come back to the handlers here. These handlers update the play state, buffering progress and
 * error fields and post the control's events. m_opening marks a network clip whose open is still
 * pending, so commands given meanwhile are passed to the engine instead of being dropped.
 */
#include "platform/AxWindowsMediaControl.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMinVolume = -10000;

} // namespace

const char* const AxWindowsMediaControl::kClassId = "22D6F312-B0F6-11D0-94AB-0080C74C7E95";

AxWindowsMediaControl::AxWindowsMediaControl() {
    connectEngine();
}

AxWindowsMediaControl::AxWindowsMediaControl(int networkTimeoutMs)
    : m_engine(nullptr, networkTimeoutMs) {
    connectEngine();
}

void AxWindowsMediaControl::connectEngine() {
    connect(&m_engine, &AudioEngine::opened, this, &AxWindowsMediaControl::onOpened);
    connect(&m_engine, &AudioEngine::failed, this, &AxWindowsMediaControl::onFailed);
    connect(&m_engine, &AudioEngine::ended, this, &AxWindowsMediaControl::onEnded);
    connect(&m_engine, &AudioEngine::buffering, this, &AxWindowsMediaControl::onBuffering);
}

void AxWindowsMediaControl::setVolume(int volume) {
    m_volume = std::clamp(volume, kMinVolume, 0);
    // Hundredths of a decibel to gain: 10^(v/2000), so -2000 gives 0.1, 0 gives 1.0 and -10000
    // gives 0.00001.
    m_engine.setVolume(std::pow(10.0, m_volume / 2000.0));
}

void AxWindowsMediaControl::setMute(bool mute) {
    m_mute = mute;
    m_engine.setMuted(mute);
}

void AxWindowsMediaControl::setFileName(const QString& fileName) {
    // Every field of the old clip is reset before the open, so no stale error or buffering
    // progress remains.
    beginNewClip();
    m_fileName = fileName;
    m_playState = Stopped;
    m_opening = false;
    m_seekWaiting = false;
    m_bufferingProgress = 0;
    m_errorCode = 0;
    m_errorDescription.clear();
    // An empty name closes the clip and leaves the control stopped, with no event and no auto
    // start.
    if (fileName.isEmpty()) {
        m_engine.close();
        return;
    }
    switch (m_engine.open(fileName)) {
    case AudioEngine::OpenResult::Opened:
        break;
    // Buffering(true) now; onOpened posts the matching Buffering(false).
    case AudioEngine::OpenResult::Pending:
        m_opening = true;
        postControlEvent("Buffering(bool)", {true}, EventLifetime::Clip);
        break;
    case AudioEngine::OpenResult::Failed:
        // Returning here skips the auto start.
        reportError(m_engine.errorCode(), m_engine.errorText());
        return;
    }
    // For a pending open Play sets Waiting, which onOpened turns into Playing.
    if (m_autoStart) {
        Play();
    }
}

void AxWindowsMediaControl::setCurrentPosition(double seconds) {
    // With no clip open or opening the seek is dropped.
    if (!m_engine.isOpen() && !m_opening) {
        return;
    }
    const double duration = m_engine.duration();
    // Only the lower bound holds while the duration is still 0: with a 30 s clip, 45 becomes 30
    // and -3 becomes 0.
    seconds = std::max(0.0, duration > 0.0 ? std::min(seconds, duration) : seconds);
    restartPlayback();
    m_engine.seek(seconds);
}

void AxWindowsMediaControl::Play() {
    if (m_engine.isOpen()) {
        m_playState = Playing;
        m_engine.play();
    } else if (m_opening) {
        // The engine is told to play now; the state turns Playing only when onOpened runs.
        m_playState = Waiting;
        m_engine.play();
    }
}

void AxWindowsMediaControl::Stop() {
    // Works in any state, even with no clip.
    m_playState = Stopped;
    restartPlayback();
    m_engine.stop();
}

void AxWindowsMediaControl::Pause() {
    if (m_engine.isOpen() || m_opening) {
        m_playState = Paused;
        m_engine.pause();
    }
}

void AxWindowsMediaControl::onOpened() {
    m_opening = false;
    m_bufferingProgress = 100;
    if (m_playState == Waiting) {
        m_playState = Playing;
    }
    postControlEvent("Buffering(bool)", {false}, EventLifetime::Clip);
}

void AxWindowsMediaControl::onFailed(int code, const QString& text) {
    m_opening = false;
    reportError(code, text);
}

void AxWindowsMediaControl::onEnded() {
    // Stopped before EndOfStream is posted, so handlers of the event read the final state.
    m_playState = Stopped;
    postControlEvent("EndOfStream(int)", {0}, EventLifetime::Playback);
}

// A seek's wait is told as the wait for an opening clip is.
void AxWindowsMediaControl::onBuffering(bool waiting) {
    // Repeats are ignored, so each wait gives one Buffering(true) and then one Buffering(false).
    if (waiting == m_seekWaiting) {
        return;
    }
    m_seekWaiting = waiting;
    m_bufferingProgress = waiting ? 0 : 100;
    postControlEvent("Buffering(bool)", {waiting}, EventLifetime::Clip);
}

void AxWindowsMediaControl::reportError(int code, const QString& text) {
    // Stores the code and text that ErrorCode and ErrorDescription read, then posts Error() with
    // no arguments.
    qDebug("WARNING: %s", qPrintable(text));
    m_playState = Stopped;
    m_errorCode = code;
    m_errorDescription = text;
    postControlEvent("Error()", {}, EventLifetime::Clip);
}
