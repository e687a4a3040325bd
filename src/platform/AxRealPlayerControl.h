#pragma once

#include "audio/AudioEngine.h"
#include "platform/AxControl.h"

#include <QTimer>

// The RealPlayer control: plays one clip, a local file or an http/https URL, driven by methods
// and confirming every command through events.
//
// Play states: 0 stopped (no clip open), 1 contacting (a clip opening), 2 buffering, 3 playing,
// 4 paused, 5 seeking. SetSource closes the clip without any event. DoPlay and DoPause open it
// (1, 2, OnClipOpened, then 3 or 4); a clip that cannot open is answered by OnErrorMessage and
// a change to state 0. SetPosition seeks in every state, clamped to the clip; while no clip is
// open the position is kept for the next open. While playing, OnPositionChange follows about
// every 100 ms; at the end of the clip come OnPositionChange(length, length), a change to state
// 0 and OnClipClosed. A seek in a network clip that waits for its server while the clip plays
// shows as OnBuffering(0, 0), with no OnPositionChange, until OnBuffering(0, 100). GetLength is 0
// until the clip has opened and stays known after a stop or the end, until the next SetSource.
// Positions and lengths are in milliseconds.
class AxRealPlayerControl : public AxControl {
    Q_OBJECT
public:
    static const char* const kClassId;

    enum PlayState {
        Stopped = 0,
        Contacting = 1,
        Buffering = 2,
        Playing = 3,
        Paused = 4,
        Seeking = 5
    };

    AxRealPlayerControl();
    // The clip's blocking network steps are bounded by networkTimeoutMs instead of the engine's
    // default; tests shorten it.
    explicit AxRealPlayerControl(int networkTimeoutMs);

    Q_INVOKABLE void SetSource(const QString& url);
    Q_INVOKABLE void DoPlay();
    Q_INVOKABLE void DoPause();
    Q_INVOKABLE void DoStop();
    Q_INVOKABLE int GetPlayState() const { return m_state; }
    Q_INVOKABLE int GetPosition() const;
    Q_INVOKABLE void SetPosition(int milliseconds);
    Q_INVOKABLE int GetLength() const;
    Q_INVOKABLE void SetVolume(int volume);
    Q_INVOKABLE int GetVolume() const { return m_volume; }
    Q_INVOKABLE void SetMute(bool mute);
    Q_INVOKABLE bool GetMute() const { return m_mute; }
    Q_INVOKABLE void SetAutoStart(bool autoStart) { m_autoStart = autoStart; }
    Q_INVOKABLE bool GetAutoStart() const { return m_autoStart; }
    Q_INVOKABLE int GetLastErrorUserCode() const { return m_errorCode; }
    Q_INVOKABLE QString GetLastErrorUserString() const { return m_errorText; }
    // Kept for callers that set them; the control never leaves the page, shows no picture and
    // always reports errors through OnErrorMessage.
    Q_INVOKABLE void SetAutoGoToURL(bool flag) { m_autoGoToUrl = flag; }
    Q_INVOKABLE bool GetAutoGoToURL() const { return m_autoGoToUrl; }
    Q_INVOKABLE void SetImageStatus(bool flag) { m_imageStatus = flag; }
    Q_INVOKABLE bool GetImageStatus() const { return m_imageStatus; }
    Q_INVOKABLE void SetWantErrors(bool flag) { m_wantErrors = flag; }
    Q_INVOKABLE bool GetWantErrors() const { return m_wantErrors; }

signals:
    void OnBuffering(int flags, int percent);
    void OnStateChange(int oldState, int newState);
    void OnPositionChange(int position, int length);
    void OnPreSeek(int from, int to);
    void OnPostSeek(int from, int to);
    void OnMuteChange(bool mute);
    void OnClipOpened(const QString& title, const QString& url);
    void OnClipClosed();
    void OnShowStatus(const QString& text);
    void OnErrorMessage(int code, const QString& text);

private:
    static constexpr int kPositionIntervalMs = 100;

    void connectEngine();
    // Opens the clip and ends in the target state, playing or paused.
    void open(PlayState target);
    void finishOpening();
    void changeState(PlayState state);
    int clampPosition(int milliseconds) const;
    void reportPosition();
    void onOpened();
    void onFailed(int code, const QString& text);
    void onEnded();
    void onBuffering(bool waiting);
    void showSeekWait();

    AudioEngine m_engine;
    QTimer m_positionTimer;
    QString m_source;
    PlayState m_state = Stopped;
    // The state an opening clip ends in.
    PlayState m_target = Playing;
    // Where the next opened clip starts; the position while none is open.
    int m_startPosition = 0;
    // The engine waits for the server to place the clip, and whether OnBuffering told so.
    bool m_seekWaiting = false;
    bool m_seekWaitShown = false;
    int m_volume = 100;
    bool m_mute = false;
    bool m_autoStart = true;
    bool m_autoGoToUrl = true;
    bool m_imageStatus = true;
    bool m_wantErrors = false;
    int m_errorCode = 0;
    QString m_errorText;
};
