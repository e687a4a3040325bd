#pragma once

#include "media/IMediaPlayer.h"
#include "player/MediaPlayerFactory.h"

#include <QPointer>
#include <QStringList>

#include <functional>

// A media player for tests of the timeline: it records the calls made on it and keeps the state
// they set. Its clock is driven by the test: advance() moves a playing player on, reports the
// new position and, on reaching the clip's length, the end of the media. A silent clock's
// length is its url in milliseconds, as for the real one; an audio clip lasts audioLength.
class FakeMediaPlayer : public IMediaPlayer {
    Q_OBJECT
public:
    enum class Kind { WindowsMedia, RealMedia, NoAudio };

    explicit FakeMediaPlayer(Kind kind) : kind(kind) {}

    void advance(double seconds);
    // Whether anything listens to its position: a player follows only its current media player.
    bool isFollowed() const;

    void setVolume(int) override {}
    void setMuted(bool muted) override;
    double getPosition() override { return position; }
    void setAutoStart(bool) override {}
    void setMediaFileUrl(const QString& url) override;
    void play() override;
    void play(const QString& url) override;
    void stop() override;
    void pause() override;
    bool isPlaying() override { return state == Playing; }
    bool isPaused() override { return state == Paused; }
    bool isStopped() override { return state == Stopped; }
    void jumpTo(double seconds) override;
    int getBufferingProgress() override { return 0; }
    int getErrorCode() override { return 0; }
    QString getErrorDescription() override { return QStringLiteral("No error"); }
    double getDuration() override;

    enum State { Stopped, Paused, Playing };

    const Kind kind;
    QStringList calls;
    // Told of every call as it is recorded, after its state has changed.
    std::function<void(const QString& call)> onCall;
    QString url;
    double position = 0.0;
    State state = Stopped;
    bool muted = false;
    double audioLength = 3600.0;

private:
    void record(const QString& call);
};

// Makes FakeMediaPlayers and keeps track of the ones it made.
class FakeMediaPlayerFactory : public MediaPlayerFactory {
public:
    std::unique_ptr<IMediaPlayer> createAudioPlayer(unsigned mediaType) override;
    std::unique_ptr<IMediaPlayer> createNoAudioPlayer() override;

    QPointer<FakeMediaPlayer> audio;
    QPointer<FakeMediaPlayer> silence;
};
