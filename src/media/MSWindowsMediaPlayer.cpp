/*
 * Hosts a media control in a zero-size AxWidget and maps the player interface onto its properties
 * and its Play, Stop and Pause calls. The control's events arrive by name through getSignal, which
 * turns buffering, end-of-stream and error events into the interface's signals. The control does
 * not push positions: play() starts a 100 ms timer, and each tick compares position and buffering
 * progress with the last values reported and emits only changes. The timer runs only from a play()
 * until the next stop, pause, destruction or a tick that finds the clip finished.
 */
#include "media/MSWindowsMediaPlayer.h"

#include "archive/DiagnosticLog.h"
#include "archive/RuntimeError.h"
#include "platform/AxVariant.h"

#include <QDebug>
#include <QTimerEvent>

namespace {

// The control's class identifier, handed to the host in the constructor.
const char* const k_controlClassId = "22D6F312-B0F6-11D0-94AB-0080C74C7E95";

// Reads the Buffering event's flag, which may arrive as an integer, a boolean or a double; strings
// and empty values count as false.
bool isNonZero(const AxVariant& value) {
    switch (value.type) {
    case AxVariant::Int32:
        return value.i != 0;
    case AxVariant::Bool:
        return value.b;
    case AxVariant::Double:
        return value.d != 0.0;
    case AxVariant::String:
    case AxVariant::Empty:
        break;
    }
    return false;
}

} // namespace

MSWindowsMediaPlayer::MSWindowsMediaPlayer(bool autoStart) {
    // Pinned at zero size so the host never takes screen space.
    m_control.setMaximumSize(0, 0);
    m_control.setMinimumSize(0, 0);
    // Without the control nothing else can work, so construction fails here instead of leaving a
    // player with no control.
    if (!m_control.setControl(QString::fromLatin1(k_controlClassId))) {
        throwRuntimeError(QStringLiteral("To play this recording, you need Windows Media Player "
                                         "6.4 or higher installed on your computer"));
    }
    setAutoStart(autoStart);
    // Volume 0 on the control is full volume in the mapping setVolume uses, the same as
    // setVolume(100).
    m_control.setProperty("Volume", 0);
    setMuted(false);
    connect(&m_control, &AxWidget::signal, this, &MSWindowsMediaPlayer::getSignal);
}

// stop() already kills the poll timer; killPollTimer runs again after disconnecting and is a no-op
// once the id is 0.
MSWindowsMediaPlayer::~MSWindowsMediaPlayer() {
    stop();
    disconnect(&m_control, &AxWidget::signal, this, &MSWindowsMediaPlayer::getSignal);
    killPollTimer();
}

void MSWindowsMediaPlayer::setVolume(int volume) {
    // The unsigned cast turns negatives into huge values, so both negatives and values above 100
    // become 100. Example: 50 gives (50 - 100) * 100 = -5000; -5 gives 100 and so 0.
    const unsigned level = static_cast<unsigned>(volume) > 100 ? 100 : unsigned(volume);
    m_control.setProperty("Volume", (int(level) - 100) * 100);
}

void MSWindowsMediaPlayer::setMuted(bool muted) {
    m_control.setProperty("Mute", muted);
}

double MSWindowsMediaPlayer::getPosition() {
    return m_control.property("CurrentPosition").toDouble();
}

void MSWindowsMediaPlayer::setAutoStart(bool autoStart) {
    m_control.setProperty("AutoStart", autoStart);
}

void MSWindowsMediaPlayer::setMediaFileUrl(const QString& url) {
    // Setting FileName again would reload the clip, so an unchanged url leaves the control alone.
    if (url == m_mediaFileUrl) {
        return;
    }
    m_mediaFileUrl = url;
    m_control.setProperty("FileName", url);
}

void MSWindowsMediaPlayer::play() {
    m_control.dynamicCall("Play()");
    // A timer id of 0 means no timer, so repeated play() calls start only one timer.
    if (m_timerId == 0) {
        m_timerId = startTimer(k_pollMilliseconds);
    }
}

void MSWindowsMediaPlayer::play(const QString& url) {
    setMediaFileUrl(url);
    // With AutoStart on, setting FileName starts playback by itself, so Play is called only when
    // it is off.
    if (!m_control.property("AutoStart").toBool()) {
        play();
    }
}

void MSWindowsMediaPlayer::stop() {
    killPollTimer();
    // The position is reset before Stop so the next play starts at the beginning of the clip.
    m_control.setProperty("CurrentPosition", 0.0);
    m_control.dynamicCall("Stop()");
}

void MSWindowsMediaPlayer::pause() {
    killPollTimer();
    m_control.dynamicCall("Pause()");
}

bool MSWindowsMediaPlayer::isPlaying() {
    // 2, 1 and 0 are the same play-state numbers NoAudioMediaPlayer's State uses for playing,
    // paused and stopped.
    return m_control.property("PlayState").toInt() == 2;
}

bool MSWindowsMediaPlayer::isPaused() {
    return m_control.property("PlayState").toInt() == 1;
}

bool MSWindowsMediaPlayer::isStopped() {
    return m_control.property("PlayState").toInt() == 0;
}

void MSWindowsMediaPlayer::jumpTo(double seconds) {
    const double duration = getDuration();
    // A negative target stops the clip, which also rewinds it to 0.
    if (seconds < 0) {
        stop();
        return;
    }
    // While a clip is still opening its length is unknown (0); the control then keeps the
    // target until it knows where the clip ends.
    if (duration > 0 && seconds > duration) {
        // A target past the end is held just inside it. Example: duration 60 and target 75 give
        // 59.999.
        seconds = duration - 0.001;
    }
    m_control.setProperty("CurrentPosition", seconds);
}

int MSWindowsMediaPlayer::getBufferingProgress() {
    return m_control.property("BufferingProgress").toInt();
}

int MSWindowsMediaPlayer::getErrorCode() {
    return m_control.property("ErrorCode").toInt();
}

QString MSWindowsMediaPlayer::getErrorDescription() {
    return m_control.property("ErrorDescription").toString();
}

double MSWindowsMediaPlayer::getDuration() {
    return m_control.property("Duration").toDouble();
}

void MSWindowsMediaPlayer::timerEvent(QTimerEvent* event) {
    // The object may own other timers; only the poll timer is handled here.
    if (event->timerId() != m_timerId) {
        return;
    }
    const int progress = getBufferingProgress();
    // A progress of 0 is never reported, and the same percentage is reported once.
    if (progress > 0 && progress != m_lastBufferingProgress) {
        m_lastBufferingProgress = progress;
        emit bufferingProgress(progress);
    }
    const double position = getPosition();
    // m_lastPosition moves only when a position is emitted, so a position reached while not
    // playing is emitted once playing resumes.
    if (position != m_lastPosition && isPlaying()) {
        emit positionChanged(position);
        m_lastPosition = position;
    }
    // The end is known only once the clip's length is; until then the poll goes on.
    const double duration = getDuration();
    // The poll stops at a negative position or at the clip's end; the control reports the end
    // through its EndOfStream event.
    if (position < 0 || (duration > 0 && position >= duration)) {
        killPollTimer();
    }
}

// Events are matched by name prefix; any other event is only logged.
void MSWindowsMediaPlayer::getSignal(const QString& name, int argc, void* argv) {
    qCDebug(lcOmbrevia, "getSignal() : name=%s, num args=%d", qPrintable(name), argc);
    if (name.startsWith(QLatin1String("Buffering"))) {
        const auto* parameters = static_cast<const AxVariant*>(argv);
        // An event with no parameters counts as buffering finished.
        emit buffering(argc > 0 && isNonZero(parameters[0]));
    } else if (name.startsWith(QLatin1String("EndOfStream"))) {
        emit endOfMedia();
    } else if (name.startsWith(QLatin1String("Error"))) {
        emit error(getErrorCode(), getErrorDescription());
    }
}

// Resets the id to 0 so play() can start a new timer and a second kill does nothing.
void MSWindowsMediaPlayer::killPollTimer() {
    if (m_timerId != 0) {
        killTimer(m_timerId);
        m_timerId = 0;
    }
}
