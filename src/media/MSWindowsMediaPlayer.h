#pragma once

#include "media/IMediaPlayer.h"
#include "platform/AxWidget.h"

class QTimerEvent;

// Plays Windows Media clips through the Windows Media Player control, hosted in a control host
// that is never shown. It drives the control through its properties and its Play, Stop and
// Pause methods, learns of buffering, the end of a clip and errors from the control's events,
// and polls the position every 100 ms while playing.
class MSWindowsMediaPlayer : public IMediaPlayer {
    Q_OBJECT

public:
    // Raises a runtime error when the control cannot be created.
    explicit MSWindowsMediaPlayer(bool autoStart);
    ~MSWindowsMediaPlayer() override;

    // 0 to 100, mapped to -10000 to 0; anything else counts as 100.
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

public slots:
    void getSignal(const QString& name, int argc, void* argv);

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    static constexpr int k_pollMilliseconds = 100;

    void killPollTimer();

    AxWidget m_control;
    QString m_mediaFileUrl;
    int m_timerId = 0;
    int m_lastBufferingProgress = 0;
    double m_lastPosition = 0.0;
};
