#pragma once

#include "audio/AudioEngine.h"
#include "platform/AxControl.h"

// The Windows Media Player control: plays one clip, a local file or an http/https URL, and
// reports its state through properties and its buffering, end and errors through events.
//
// PlayState: 0 stopped, 1 paused, 2 playing, 3 waiting for a network clip to open. Volume is in
// hundredths of a decibel, -10000 to 0. Writing FileName replaces the clip (no event for the old
// one); writing CurrentPosition seeks, clamped to the clip, and before a network clip has
// opened is kept until it has. A seek in a network clip that waits for its server is told by
// Buffering(true), with BufferingProgress 0, until Buffering(false). At the end of a clip the
// position is its duration, the state stopped, and EndOfStream(0) follows.
class AxWindowsMediaControl : public AxControl {
    Q_OBJECT
    Q_PROPERTY(int Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool Mute READ mute WRITE setMute)
    Q_PROPERTY(bool AutoStart READ autoStart WRITE setAutoStart)
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(double CurrentPosition READ currentPosition WRITE setCurrentPosition)
    Q_PROPERTY(int PlayState READ playState)
    Q_PROPERTY(double Duration READ duration)
    Q_PROPERTY(int BufferingProgress READ bufferingProgress)
    Q_PROPERTY(int ErrorCode READ errorCode)
    Q_PROPERTY(QString ErrorDescription READ errorDescription)
public:
    static const char* const kClassId;

    enum PlayState { Stopped = 0, Paused = 1, Playing = 2, Waiting = 3 };

    AxWindowsMediaControl();
    // The clip's blocking network steps are bounded by networkTimeoutMs instead of the engine's
    // default; tests shorten it.
    explicit AxWindowsMediaControl(int networkTimeoutMs);

    int volume() const { return m_volume; }
    void setVolume(int volume);
    bool mute() const { return m_mute; }
    void setMute(bool mute);
    bool autoStart() const { return m_autoStart; }
    void setAutoStart(bool autoStart) { m_autoStart = autoStart; }
    const QString& fileName() const { return m_fileName; }
    void setFileName(const QString& fileName);
    double currentPosition() const { return m_engine.position(); }
    void setCurrentPosition(double seconds);
    int playState() const { return m_playState; }
    double duration() const { return m_engine.duration(); }
    int bufferingProgress() const { return m_bufferingProgress; }
    int errorCode() const { return m_errorCode; }
    const QString& errorDescription() const { return m_errorDescription; }

    Q_INVOKABLE void Play();
    Q_INVOKABLE void Stop();
    Q_INVOKABLE void Pause();

signals:
    void Buffering(bool start);
    void EndOfStream(int result);
    void Error();

private:
    void connectEngine();
    void onOpened();
    void onFailed(int code, const QString& text);
    void onEnded();
    void onBuffering(bool waiting);
    void reportError(int code, const QString& text);

    AudioEngine m_engine;
    int m_volume = 0;
    bool m_mute = false;
    bool m_autoStart = true;
    QString m_fileName;
    int m_playState = Stopped;
    bool m_opening = false;
    bool m_seekWaiting = false;
    int m_bufferingProgress = 0;
    int m_errorCode = 0;
    QString m_errorDescription;
};
