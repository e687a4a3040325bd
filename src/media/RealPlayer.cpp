/*
 * Drives the RealPlayer control through dynamicCall and routes its named events through getSignal
 * to handlers that log them, end the current wait or emit the interface's signals. Each
 * state-changing command calls waitFor, which sets m_waitFor and spins the event loop until a
 * handler calls conditionMet, the limit passes or the program's end is requested. Errors and clip
 * ends that arrive while m_waiting is set are parked in pending flags and sent later from a queued
 * call. A pending failure blocks play and jumpTo on that clip until the error is emitted or a new
 * source is set.
 */
#include "media/RealPlayer.h"

#include "archive/Assert.h"
#include "archive/DiagnosticLog.h"
#include "archive/NestedEventPass.h"
#include "archive/ProgramEnd.h"
#include "archive/RuntimeError.h"
#include "platform/AxVariant.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <cmath>

// The control's class identifier, handed to the host in the constructor.
const char* const RealPlayer::k_classId = "CFCDAA03-8BE4-11CF-B84B-0020AFBBCCFA";

namespace {

// A difference of exactly 0.1 s makes no seek; the margin absorbs the binary rounding of
// positions such as 1.1 - 1.0.
constexpr double k_seekThreshold = 0.1 + 1e-9;

// Names for log lines only; index 5 has a name though PlayState lists no state 5, and anything
// outside 0 to 5 is Unknown.
const char* playStateName(int state) {
    static const char* const names[] = {"Stopped", "Contacting", "Buffering",
                                        "Playing", "Paused",     "Seeking"};
    return state >= 0 && state < 6 ? names[state] : "Unknown";
}

// The event parameters arrive last first; these read them by their position in the event.
const AxVariant& lastParameter(const void* argv) {
    // With parameters stored last first, argv[0] is the event's last parameter.
    return static_cast<const AxVariant*>(argv)[0];
}

// Maps a position in the event to the reversed array. Example: with argc 2, position 0 reads
// argv[1] and position 1 reads argv[0].
const AxVariant& parameter(int position, int argc, const void* argv) {
    return static_cast<const AxVariant*>(argv)[argc - 1 - position];
}

// A non-string or a null string reads as empty text.
QString parameterText(const AxVariant& value) {
    return value.type == AxVariant::String && value.s ? QString::fromUtf16(value.s) : QString();
}

} // namespace

// Kept hidden at most 1 by 1; failing to create the control fails construction.
RealPlayer::RealPlayer(bool autoStart, int waitLimitMs) : m_waitLimitMs(waitLimitMs) {
    m_control.setMaximumSize(1, 1);
    m_control.setMinimumSize(0, 0);
    m_control.hide();
    if (!m_control.setControl(QString::fromLatin1(k_classId))) {
        throwRuntimeError(QStringLiteral(
            "To play this recording, you need RealPlayer version 5 or higher installed on your "
            "computer.\nVisit https://www.real.com/ to download it."));
    }
    setAutoStart(autoStart);
    // These calls set the control up before any clip: no automatic URL following, no image status,
    // and errors reported as events so onErrorMessage sees them.
    m_control.dynamicCall("SetAutoGoToURL(bool)", false);
    m_control.dynamicCall("SetImageStatus(bool)", false);
    m_control.dynamicCall("SetWantErrors(bool)", true);
    setVolume(100);

    // Buffering progress comes from the control object's OnBuffering signal, connected by its
    // signature string, and not through getSignal.
    connect(m_control.controlObject(), SIGNAL(OnBuffering(int, int)), this,
            SLOT(slotBufferingProgress(int, int)));
    connect(&m_control, &AxWidget::signal, this, &RealPlayer::getSignal);
}

RealPlayer::~RealPlayer() {
    // The control is told to stop without a wait, since waiting here would spin the event loop
    // during destruction.
    m_control.dynamicCall("DoStop()");
}

void RealPlayer::setVolume(int volume) {
    m_control.dynamicCall("SetVolume(int)", volume);
}

void RealPlayer::setMuted(bool muted) {
    qCDebug(lcOmbrevia, "RealPlayer::setMuted(%s)", muted ? "TRUE" : "FALSE");
    // A mute state that already matches starts no command and no wait.
    if (m_control.dynamicCall("GetMute()").toBool() != muted) {
        m_control.dynamicCall("SetMute(bool)", muted);
        (void)waitFor(WAIT_FOR_MUTE);
    }
}

double RealPlayer::getPosition() {
    // The control reports milliseconds; 1500 becomes 1.5 seconds.
    return m_control.dynamicCall("GetPosition()").toInt() * 0.001;
}

void RealPlayer::setAutoStart(bool autoStart) {
    m_control.dynamicCall("SetAutoStart(bool)", autoStart);
}

void RealPlayer::setMediaFileUrl(const QString& url) {
    qCDebug(lcOmbrevia, "RealPlayer::setMediaFileUrl(%s)", qPrintable(url));
    // Setting the same url again keeps the pending flags and the open clip.
    if (url != m_mediaFileUrl) {
        m_mediaFileUrl = url;
        // Pending notifications belong to the previous clip and are dropped with it.
        m_endOfMediaPending = false;
        m_clipFailurePending = false;
        m_control.dynamicCall("SetSource(const QString&)", url);
        // Makes the next jumpTo reopen the clip before it seeks.
        m_sourceChanged = true;
    }
}

void RealPlayer::play() {
    qCDebug(lcOmbrevia, "RealPlayer::play()");
    // A clip that failed during a wait is not started again until its owner has been told of the
    // failure.
    if (!isPlaying() && !m_clipFailurePending) {
        m_control.dynamicCall("DoPlay()");
        (void)waitFor(WAIT_FOR_PLAY);
    }
}

void RealPlayer::play(const QString& url) {
    qCDebug(lcOmbrevia, "RealPlayer::play(%s)", qPrintable(url));
    setMediaFileUrl(url);
    play();
}

void RealPlayer::stop() {
    qCDebug(lcOmbrevia, "RealPlayer::stop()");
    m_endOfMediaPending = false;
    // The end flag is dropped even when the control is already stopped, so no end is reported for
    // a clip the caller stopped.
    if (!isStopped()) {
        m_control.dynamicCall("DoStop()");
        (void)waitFor(WAIT_FOR_STOP);
    }
}

void RealPlayer::pause() {
    qCDebug(lcOmbrevia, "RealPlayer::pause()");
    if (!isPaused()) {
        m_control.dynamicCall("DoPause()");
        (void)waitFor(WAIT_FOR_PAUSE);
    }
}

int RealPlayer::playState() {
    return m_control.dynamicCall("GetPlayState()").toInt();
}

bool RealPlayer::isPlaying() {
    return playState() == Playing;
}

bool RealPlayer::isPaused() {
    return playState() == Paused;
}

bool RealPlayer::isStopped() {
    return playState() == Stopped;
}

void RealPlayer::jumpTo(double seconds) {
    const double duration = getDuration();
    qCDebug(lcOmbrevia, "RealPlayer::jumpTo(%lf), duration=%lf", seconds, duration);
    // A failed clip is not reopened here either; its owner decides once the queued error arrives.
    if (m_clipFailurePending) {
        return;
    }
    // A length of 0 is taken to mean no clip is open, so the source is set again and played until
    // OnClipOpened. A false result means the player is gone or the program is ending, and nothing
    // more may be done.
    if (duration == 0 || m_sourceChanged) {
        m_endOfMediaPending = false;
        m_control.dynamicCall("SetSource(const QString&)", m_mediaFileUrl);
        m_control.dynamicCall("DoPlay()");
        if (!waitFor(WAIT_FOR_OPEN)) {
            return;
        }
        // Also cleared after a timed-out wait, which returns true.
        m_sourceChanged = false;
    }
    // Example: at 1.0 s a target of 1.1 makes no seek, while 1.15 sets position 1150 ms and waits
    // for the seek.
    if (std::fabs(seconds - getPosition()) > k_seekThreshold) {
        m_endOfMediaPending = false;
        m_control.dynamicCall("SetPosition(int)", static_cast<int>(seconds * 1000));
        (void)waitFor(WAIT_FOR_SEEK);
    }
}

int RealPlayer::getBufferingProgress() {
    return m_bufferingProgress;
}

int RealPlayer::getErrorCode() {
    return m_control.dynamicCall("GetLastErrorUserCode()").toInt();
}

QString RealPlayer::getErrorDescription() {
    return m_control.dynamicCall("GetLastErrorUserString()").toString();
}

double RealPlayer::getDuration() {
    return m_control.dynamicCall("GetLength()").toInt() * 0.001;
}

void RealPlayer::slotBufferingProgress(int /*flags*/, int percent) {
    // Stored so getBufferingProgress reports the last value without querying the control.
    m_bufferingProgress = percent;
    emit bufferingProgress(percent);
}

bool RealPlayer::waitFor(WaitCondition condition) {
    qCDebug(lcOmbrevia, "RealPlayer::waitFor(%d)", condition);
    // Waits do not nest: a command issued from an event handled during a wait trips this
    // assertion.
    OMBREVIA_ASSERT(m_waitFor == NOTHING);
    m_waitFor = condition;
    m_waiting = true;
    QElapsedTimer clock;
    clock.start();

    // Events processed below can destroy this player; the QPointer tells the loop not to touch it
    // afterwards.
    const QPointer<RealPlayer> alive(this);
    const NestedEventPass pass;
    while (m_waitFor != NOTHING) {
        // User input included: a close from the window system is user input to Qt, and the
        // program's end must not wait for a clip that is only opening. Commands the user gives
        // meanwhile are held back by the caller until this one has returned.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (!alive) {
            return false;
        }
        // The program's end waits for no control: what it was told is not waited out.
        if (ProgramEnd::isRequested()) {
            qCDebug(lcOmbrevia, "RealPlayer::waitFor(%d) given up: the program ends", condition);
            m_waitFor = NOTHING;
            m_waiting = false;
            return false;
        }
        // Each pass sleeps 10 ms, so the limit is checked about every 10 ms plus event time.
        QThread::msleep(k_waitPassSleepMs);
        // On timeout the loop ends and waitFor still returns true. With the default limit of 10000
        // ms, a control that never confirms holds the caller for about 10 seconds.
        if (m_waitFor != NOTHING && clock.elapsed() > m_waitLimitMs) {
            qCDebug(lcOmbrevia, "RealPlayer::waitFor(%d) timed out", condition);
            m_waitFor = NOTHING;
        }
    }
    // m_waiting is cleared first so the queued sendPendingNotifications can emit.
    m_waiting = false;
    notifyAfterWait();
    return true;
}

// Clearing m_waitFor ends the waitFor loop after its current pass.
void RealPlayer::conditionMet(const char* line) {
    qCDebug(lcOmbrevia, "%s", line);
    m_waitFor = NOTHING;
}

// Events are matched by name prefix; unmatched events are only logged.
void RealPlayer::getSignal(const QString& name, int argc, void* argv) {
    qCDebug(lcOmbrevia, "RealPlayer::getSignal() : name=%s, num args=%d", qPrintable(name), argc);
    if (name.startsWith(QLatin1String("OnStateChange"))) {
        onStateChange(argc, argv);
    } else if (name.startsWith(QLatin1String("OnPositionChange"))) {
        onPositionChange(argc, argv);
    } else if (name.startsWith(QLatin1String("OnPostSeek"))) {
        // A seek wait ends on OnPostSeek only when the event carries both positions.
        if (logSeek("OnPostSeek", argc, argv) && m_waitFor == WAIT_FOR_SEEK) {
            conditionMet("  WAIT_FOR_SEEK condition achieved");
        }
    } else if (name.startsWith(QLatin1String("OnPreSeek"))) {
        logSeek("OnPreSeek", argc, argv);
    } else if (name.startsWith(QLatin1String("OnShowStatus"))) {
        onShowStatus(argc, argv);
    } else if (name.startsWith(QLatin1String("OnMuteChange"))) {
        if (m_waitFor == WAIT_FOR_MUTE) {
            conditionMet("  WAIT_FOR_MUTE condition achieved");
        }
    } else if (name.startsWith(QLatin1String("OnClipOpened"))) {
        if (m_waitFor == WAIT_FOR_OPEN) {
            conditionMet("  WAIT_FOR_OPEN condition achieved");
        }
    } else if (name.startsWith(QLatin1String("OnClipClosed"))) {
        onClipClosed();
    } else if (name.startsWith(QLatin1String("OnErrorMessage"))) {
        onErrorMessage();
    }
}

void RealPlayer::onStateChange(int argc, const void* argv) {
    if (argc < 1) {
        return;
    }
    // The new state is the event's last parameter.
    const int state = lastParameter(argv).i;
    qCDebug(lcOmbrevia, "  OnStateChange(%d = %s)", state, playStateName(state));
    // A seek counts as done when the control reports Paused, the same state a pause waits for.
    const bool met = (m_waitFor == WAIT_FOR_PLAY && state == Playing) ||
                     (m_waitFor == WAIT_FOR_PAUSE && state == Paused) ||
                     (m_waitFor == WAIT_FOR_SEEK && state == Paused);
    if (met) {
        conditionMet("  WAIT_FOR condition achieved");
        return;
    }
    // A control that stops (a failed open, or the end of the clip) will not confirm a play, a
    // pause or a seek any more.
    const bool given =
        m_waitFor == WAIT_FOR_PLAY || m_waitFor == WAIT_FOR_PAUSE || m_waitFor == WAIT_FOR_SEEK;
    // Any other state leaves the wait running until a later event or the limit.
    if (state == Stopped && given) {
        conditionMet("  WAIT_FOR ended: the control stopped");
    }
}

void RealPlayer::onPositionChange(int argc, const void* argv) {
    if (argc < 2) {
        return;
    }
    const int position = parameter(0, argc, argv).i;
    const int length = parameter(1, argc, argv).i;
    qCDebug(lcOmbrevia, "  OnPositionChange(pos=%d, len=%d)", position, length);
    // Position 0 and positions reported during a wait are not emitted, so commands in progress
    // send no positions.
    if (position != 0 && !m_waiting) {
        emit positionChanged(position * 0.001);
    }
}

bool RealPlayer::logSeek(const char* name, int argc, const void* argv) {
    if (argc < 2) {
        return false;
    }
    qCDebug(lcOmbrevia, "  %s(from=%d, to=%d)", name, parameter(0, argc, argv).i,
            parameter(1, argc, argv).i);
    return true;
}

void RealPlayer::onShowStatus(int argc, const void* argv) {
    if (argc < 1) {
        return;
    }
    qCDebug(lcOmbrevia, "  status=\"%s\"", qPrintable(parameterText(parameter(0, argc, argv))));
}

void RealPlayer::onErrorMessage() {
    qDebug("WARNING: RealPlayer error %d: %s", getErrorCode(), qPrintable(getErrorDescription()));
    // Outside a wait the error is emitted at once; during a wait it is parked and the clip is
    // marked failed, so play and jumpTo skip it until the error is sent.
    if (!m_waiting) {
        emit error(getErrorCode(), getErrorDescription());
        return;
    }
    m_errorPending = true;
    m_clipFailurePending = true;
    if (m_waitFor != NOTHING) {
        conditionMet("  WAIT_FOR ended: the control reported an error");
    }
}

void RealPlayer::onClipClosed() {
    // A stop wait ends here directly, and its clip close is not reported as an end.
    if (m_waitFor == WAIT_FOR_STOP) {
        m_waitFor = NOTHING;
    } else if (m_waiting) {
        // Deferred until the wait returns, so the caller's command finishes before endOfMedia
        // runs.
        m_endOfMediaPending = true;
    } else {
        emit endOfMedia();
    }
}

void RealPlayer::notifyAfterWait() {
    if (m_errorPending || m_endOfMediaPending) {
        // Queued, so the notifications are sent from the event loop once the current command has
        // returned.
        QMetaObject::invokeMethod(
            this, [this] { sendPendingNotifications(); }, Qt::QueuedConnection);
    }
}

void RealPlayer::sendPendingNotifications() {
    // If another wait began before this queued call ran, the flags stay set and that wait's end
    // queues a new call.
    if (m_waiting) {
        return;
    }
    // A slot connected to error may destroy the player; the end is then not emitted.
    const QPointer<RealPlayer> alive(this);
    if (m_errorPending) {
        m_errorPending = false;
        // Cleared before emitting, so a slot reacting to the error can play the clip again.
        m_clipFailurePending = false;
        emit error(getErrorCode(), getErrorDescription());
    }
    if (alive && m_endOfMediaPending) {
        m_endOfMediaPending = false;
        emit endOfMedia();
    }
}
