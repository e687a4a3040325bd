/*
 * Implements the fake player. Each control call sets its state fields, then records a text form of
 * itself and passes that text to onCall. advance() moves only a playing clock, clamped to the
 * duration, and reports the end of the media. The factory keeps a pointer to the last audio player
 * and the last silent player it made.
 */
#include "FakeMediaPlayer.h"

#include <QMetaMethod>

#include <algorithm>

void FakeMediaPlayer::advance(double seconds) {
    if (state != Playing) {
        return;
    }
    // With the default 3600 s length, a position of 3599 advanced by 5 stops at 3600. The player
    // stays Playing, so every later advance emits endOfMedia again.
    position = std::min(position + seconds, getDuration());
    emit positionChanged(position);
    if (position >= getDuration()) {
        emit endOfMedia();
    }
}

bool FakeMediaPlayer::isFollowed() const {
    return isSignalConnected(QMetaMethod::fromSignal(&IMediaPlayer::positionChanged));
}

void FakeMediaPlayer::record(const QString& call) {
    calls << call;
    if (onCall) {
        onCall(call);
    }
}

void FakeMediaPlayer::setMuted(bool on) {
    muted = on;
    record(QStringLiteral("setMuted(%1)").arg(on ? "true" : "false"));
}

void FakeMediaPlayer::setMediaFileUrl(const QString& clip) {
    url = clip;
    record(QStringLiteral("setMediaFileUrl(%1)").arg(clip));
}

void FakeMediaPlayer::play() {
    state = Playing;
    record(QStringLiteral("play()"));
}

void FakeMediaPlayer::play(const QString& clip) {
    setMediaFileUrl(clip);
    play();
}

void FakeMediaPlayer::stop() {
    state = Stopped;
    // Stopping also rewinds, so a later play() starts from 0.
    position = 0.0;
    record(QStringLiteral("stop()"));
}

void FakeMediaPlayer::pause() {
    state = Paused;
    record(QStringLiteral("pause()"));
}

void FakeMediaPlayer::jumpTo(double seconds) {
    position = seconds;
    record(QStringLiteral("jumpTo(%1)").arg(seconds));
}

double FakeMediaPlayer::getDuration() {
    // A silent url of "60000" lasts 60 s; a url that is not a number lasts 0 s, because toInt
    // returns 0.
    return kind == Kind::NoAudio ? url.toInt() / 1000.0 : audioLength;
}

std::unique_ptr<IMediaPlayer> FakeMediaPlayerFactory::createAudioPlayer(unsigned mediaType) {
    auto player = std::make_unique<FakeMediaPlayer>(
        mediaType == 0 ? FakeMediaPlayer::Kind::WindowsMedia : FakeMediaPlayer::Kind::RealMedia);
    audio = player.get();
    return player;
}

std::unique_ptr<IMediaPlayer> FakeMediaPlayerFactory::createNoAudioPlayer() {
    auto player = std::make_unique<FakeMediaPlayer>(FakeMediaPlayer::Kind::NoAudio);
    silence = player.get();
    return player;
}
