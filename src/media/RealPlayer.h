#pragma once

#include "media/IMediaPlayer.h"
#include "platform/AxWidget.h"

// Plays RealMedia clips through the RealPlayer control. The control carries out commands
// asynchronously and confirms them through its events, so every command that changes its state
// is followed by waitFor, which processes events (user input included, so that a close from the
// window system reaches the program) until the confirming event arrives, the wait limit (10
// seconds unless the constructor is given another) has passed or the program's end is asked for.
// Positions come from the control's position events.
class RealPlayer : public IMediaPlayer {
    Q_OBJECT

public:
    // The event that a command waits for after it has been issued.
    enum WaitCondition {
        NOTHING = 0,
        WAIT_FOR_PLAY = 1,
        WAIT_FOR_PAUSE = 2,
        WAIT_FOR_STOP = 3,
        WAIT_FOR_SEEK = 4,
        WAIT_FOR_MUTE = 5,
        WAIT_FOR_OPEN = 6,
    };

    static const char* const k_classId;
    // How long a command waits for its confirmation unless the constructor is told otherwise.
    static constexpr int k_defaultWaitLimitMs = 10000;

    // Raises a runtime error when the control cannot be created. Tests shorten waitLimitMs.
    explicit RealPlayer(bool autoStart, int waitLimitMs = k_defaultWaitLimitMs);
    ~RealPlayer() override;

    void setVolume(int volume) override;
    void setMuted(bool muted) override;
    double getPosition() override;
    void setAutoStart(bool autoStart) override;
    void setMediaFileUrl(const QString& url) override;
    void play() override;
    void play(const QString& url) override;
    void stop() override;
    void pause() override;
    bool isPlaying() override;
    bool isPaused() override;
    bool isStopped() override;
    void jumpTo(double seconds) override;
    int getBufferingProgress() override;
    int getErrorCode() override;
    QString getErrorDescription() override;
    double getDuration() override;

private slots:
    void slotBufferingProgress(int flags, int percent);
    void getSignal(const QString& name, int argc, void* argv);

private:
    // The control's play states.
    enum PlayState { Stopped = 0, Contacting = 1, Buffering = 2, Playing = 3, Paused = 4 };

    static constexpr unsigned long k_waitPassSleepMs = 10;

    // Waits for the condition; false when the player was destroyed during the wait, in which
    // case the caller must return at once without touching the player, or when the program's end
    // was asked for, which no wait holds up.
    [[nodiscard]] bool waitFor(WaitCondition condition);
    void conditionMet(const char* line);
    int playState();

    void onStateChange(int argc, const void* argv);
    void onPositionChange(int argc, const void* argv);
    // False, writing nothing, when the event lacks its two positions.
    bool logSeek(const char* name, int argc, const void* argv);
    void onShowStatus(int argc, const void* argv);
    void onErrorMessage();
    void onClipClosed();

    // Notifications that arrive during a wait are sent once the wait is over, from the event
    // loop, so the command in progress finishes first.
    void notifyAfterWait();
    void sendPendingNotifications();

    const int m_waitLimitMs;
    AxWidget m_control;
    QString m_mediaFileUrl;
    int m_bufferingProgress = 0;
    bool m_sourceChanged = false;
    bool m_waiting = false;
    WaitCondition m_waitFor = NOTHING;
    bool m_endOfMediaPending = false;
    bool m_errorPending = false;
    // The current clip failed during a wait and its owner has not been told yet: it is not
    // opened again meanwhile, so that its owner, once told, decides.
    bool m_clipFailurePending = false;
};
