/*
 * Implements a hosted player control on top of an audio engine, with states that move between
 * Stopped, Contacting, Buffering, Playing, Paused and Seeking. Every state change, seek, position
 * update and error is posted as a control event. Events about a clip are dropped once a new source
 * is set, and position and end events are also dropped after a seek or stop. While a clip is
 * opening, play and pause requests only record the target state, which finishOpening applies.
 * Before playback begins, the position is the stored start position.
 */
#include "platform/AxRealPlayerControl.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

const char* const AxRealPlayerControl::kClassId = "CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA";

AxRealPlayerControl::AxRealPlayerControl() {
    connectEngine();
}

AxRealPlayerControl::AxRealPlayerControl(int networkTimeoutMs)
    : m_engine(nullptr, networkTimeoutMs) {
    connectEngine();
}

void AxRealPlayerControl::connectEngine() {
    m_positionTimer.setInterval(kPositionIntervalMs);
    connect(&m_positionTimer, &QTimer::timeout, this, &AxRealPlayerControl::reportPosition);
    connect(&m_engine, &AudioEngine::opened, this, &AxRealPlayerControl::onOpened);
    connect(&m_engine, &AudioEngine::failed, this, &AxRealPlayerControl::onFailed);
    connect(&m_engine, &AudioEngine::ended, this, &AxRealPlayerControl::onEnded);
    connect(&m_engine, &AudioEngine::buffering, this, &AxRealPlayerControl::onBuffering);
}

void AxRealPlayerControl::SetSource(const QString& url) {
    // Events still queued for the previous clip are dropped on delivery.
    beginNewClip();
    m_positionTimer.stop();
    // Closing also cancels any network open of the previous clip that is still in flight.
    m_engine.close();
    m_source = url;
    m_state = Stopped;
    m_startPosition = 0;
    m_seekWaiting = false;
    m_seekWaitShown = false;
    if (m_autoStart) {
        DoPlay();
    }
}

void AxRealPlayerControl::DoPlay() {
    switch (m_state) {
    case Stopped:
        open(Playing);
        break;
    case Contacting:
    case Buffering:
        // Opening is still under way. finishOpening switches to this target once the clip is
        // ready.
        m_target = Playing;
        break;
    case Paused:
        m_engine.play();
        changeState(Playing);
        break;
    case Playing:
    case Seeking:
        break;
    }
}

void AxRealPlayerControl::DoPause() {
    switch (m_state) {
    case Stopped:
        // Pausing a stopped clip opens it without starting the sound.
        open(Paused);
        break;
    case Contacting:
    case Buffering:
        m_target = Paused;
        break;
    case Playing:
    case Seeking:
        m_engine.pause();
        changeState(Paused);
        break;
    case Paused:
        break;
    }
}

void AxRealPlayerControl::DoStop() {
    if (m_state == Stopped) {
        return;
    }
    restartPlayback();
    // While opening, closing cancels the open. Otherwise the engine stays open and keeps its
    // position, and the next play seeks to the start position.
    if (m_state == Contacting || m_state == Buffering) {
        m_engine.close();
    } else {
        m_engine.stop();
    }
    m_startPosition = 0;
    changeState(Stopped);
    postControlEvent("OnClipClosed()", {}, EventLifetime::Clip);
}

int AxRealPlayerControl::GetPosition() const {
    if (m_state == Stopped || m_state == Contacting || m_state == Buffering) {
        return m_startPosition;
    }
    // Seconds are converted to rounded milliseconds; for example 12.3456 s gives 12346.
    return int(std::lround(m_engine.position() * 1000.0));
}

void AxRealPlayerControl::SetPosition(int milliseconds) {
    const int from = GetPosition();
    const int to = clampPosition(milliseconds);
    postControlEvent("OnPreSeek(int,int)", {from, to}, EventLifetime::Clip);
    restartPlayback();
    // Until the clip is open only the target is kept, and finishOpening seeks there.
    if (m_state == Stopped || m_state == Contacting || m_state == Buffering) {
        m_startPosition = to;
        postControlEvent("OnPostSeek(int,int)", {from, to}, EventLifetime::Clip);
        return;
    }
    m_engine.seek(to / 1000.0);
    const PlayState resumed = m_state;
    // A playing clip passes through Seeking, so listeners see Playing then Seeking then Playing. A
    // paused clip stays paused, because changing to the same state posts nothing.
    if (resumed == Playing) {
        changeState(Seeking);
    }
    postControlEvent("OnPostSeek(int,int)", {from, to}, EventLifetime::Clip);
    changeState(resumed);
}

int AxRealPlayerControl::GetLength() const {
    return m_engine.isOpen() ? int(std::lround(m_engine.duration() * 1000.0)) : 0;
}

int AxRealPlayerControl::clampPosition(int milliseconds) const {
    const int length = GetLength();
    const int position = std::max(milliseconds, 0);
    // For example -5 becomes 0 and 90000 on a 60000 ms clip becomes 60000. A length of 0 (unknown)
    // leaves no upper bound.
    return length > 0 ? std::min(position, length) : position;
}

void AxRealPlayerControl::SetVolume(int volume) {
    // For example 150 becomes 100, which sets the engine volume to 1.0.
    m_volume = std::clamp(volume, 0, 100);
    m_engine.setVolume(m_volume / 100.0);
}

void AxRealPlayerControl::SetMute(bool mute) {
    m_mute = mute;
    m_engine.setMuted(mute);
    // Persistent, so the event is delivered even after a new source is set.
    postControlEvent("OnMuteChange(bool)", {mute});
}

void AxRealPlayerControl::open(PlayState target) {
    m_target = target;
    changeState(Contacting);
    postControlEvent("OnShowStatus(QString)", {QStringLiteral("Contacting %1").arg(m_source)},
                     EventLifetime::Clip);
    // A clip stopped by DoStop is still open and is not opened again.
    if (!m_engine.isOpen()) {
        switch (m_engine.open(m_source)) {
        case AudioEngine::OpenResult::Failed:
            // Handled at once, so the control goes from Contacting back to Stopped in this same
            // call.
            onFailed(m_engine.errorCode(), m_engine.errorText());
            return;
        case AudioEngine::OpenResult::Pending:
            // The rest of the opening continues in onOpened when the engine reports success.
            postControlEvent("OnBuffering(int,int)", {0, 0}, EventLifetime::Clip);
            return;
        case AudioEngine::OpenResult::Opened:
            break;
        }
    }
    finishOpening();
}

void AxRealPlayerControl::finishOpening() {
    // Seeks only when the engine is not already at the stored start position.
    if (std::lround(m_engine.position() * 1000.0) != m_startPosition) {
        m_engine.seek(m_startPosition / 1000.0);
    }
    // Buffering is a transient state that only shows as a state-change event before the target
    // state is set.
    changeState(Buffering);
    // The title is the last path segment; for example "dir/song.rm" gives "song.rm".
    const QString title = m_source.section(QLatin1Char('/'), -1);
    postControlEvent("OnClipOpened(QString,QString)", {title, m_source}, EventLifetime::Clip);
    if (m_target == Playing) {
        m_engine.play();
    }
    changeState(m_target);
}

void AxRealPlayerControl::changeState(PlayState state) {
    if (state == m_state) {
        return;
    }
    postControlEvent("OnStateChange(int,int)", {int(m_state), int(state)}, EventLifetime::Clip);
    m_state = state;
    // Position updates run only while the control is Playing.
    if (state == Playing) {
        m_positionTimer.start();
    } else {
        m_positionTimer.stop();
    }
    // The seek wait is shown only in Playing, so a state change may show or hide it.
    showSeekWait();
}

// The position stands at the seek's target until the sound resumes: it is not reported meanwhile.
void AxRealPlayerControl::reportPosition() {
    if (m_state == Playing && !m_seekWaiting) {
        postControlEvent("OnPositionChange(int,int)", {GetPosition(), GetLength()},
                         EventLifetime::Playback);
    }
}

void AxRealPlayerControl::onOpened() {
    // An open that finishes after a stop, an error or a new source is ignored.
    if (m_state != Contacting) {
        return;
    }
    postControlEvent("OnBuffering(int,int)", {0, 100}, EventLifetime::Clip);
    finishOpening();
}

void AxRealPlayerControl::onFailed(int code, const QString& text) {
    qDebug("WARNING: %s", qPrintable(text));
    m_errorCode = code;
    m_errorText = text;
    postControlEvent("OnErrorMessage(int,QString)", {code, text}, EventLifetime::Clip);
    postControlEvent("OnShowStatus(QString)", {text}, EventLifetime::Clip);
    // A failure in the Stopped state posts no state change, only the error and status events.
    changeState(Stopped);
}

void AxRealPlayerControl::onEnded() {
    if (m_state != Playing && m_state != Seeking) {
        return;
    }
    const int length = GetLength();
    m_positionTimer.stop();
    // Posted directly with Playback lifetime instead of through changeState, so a seek or stop
    // right after the end drops these events.
    postControlEvent("OnPositionChange(int,int)", {length, length}, EventLifetime::Playback);
    postControlEvent("OnStateChange(int,int)", {int(m_state), int(Stopped)},
                     EventLifetime::Playback);
    postControlEvent("OnClipClosed()", {}, EventLifetime::Playback);
    // The state is set without changeState. That also leaves the position timer running, which
    // changeState would have stopped.
    m_state = Stopped;
    m_startPosition = 0;
}

void AxRealPlayerControl::onBuffering(bool waiting) {
    m_seekWaiting = waiting;
    showSeekWait();
}

// A seek's wait shows as buffering while the clip plays, as the wait for an opening clip does.
void AxRealPlayerControl::showSeekWait() {
    const bool shown = m_seekWaiting && m_state == Playing;
    // Posts only when the shown state changes: 0 starts the wait and 100 ends it.
    if (shown == m_seekWaitShown) {
        return;
    }
    m_seekWaitShown = shown;
    postControlEvent("OnBuffering(int,int)", {0, shown ? 0 : 100}, EventLifetime::Clip);
}
