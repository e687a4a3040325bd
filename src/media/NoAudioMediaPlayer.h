#pragma once

#include "archive/MonotonicClock.h"
#include "media/IMediaPlayer.h"

class QTimer;

// A timer-driven clock standing in for a clip in the stretches of a recording without audio.
// Its clip is a length: the url is the clip's length in milliseconds as a decimal integer. The
// position is computed from the time elapsed since the last play(), so late ticks do not drift.
class NoAudioMediaPlayer : public IMediaPlayer {
    Q_OBJECT

public:
    explicit NoAudioMediaPlayer(bool autoStart);

    // The clock the position is computed from; tests set their own.
    void setClock(MonotonicClock::Source clock);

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
    void slotPlaybackTimer();

private:
    // The play states, numbered as the Windows Media Player numbers them.
    enum State { Stopped = 0, Paused = 1, Playing = 2 };

    static constexpr int k_tickMilliseconds = 100;

    void setDurationFromUrl(const QString& url);

    QTimer* m_timer;
    MonotonicClock::Source m_clock = &MonotonicClock::milliseconds;
    qint64 m_playStartedAt = 0;
    int m_startPosition = 0;
    int m_duration = 0;
    int m_position = 0;
    int m_state = Stopped;
    bool m_autoStart;
};
