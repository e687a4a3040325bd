#include "FakeMediaPlayer.h"

#include <algorithm>

void FakeMediaPlayer::advance(double seconds) {
    if (state != Playing) {
        return;
    }
    position = std::min(position + seconds, getDuration());
    emit positionChanged(position);
    if (position >= getDuration()) {
        emit endOfMedia();
    }
}

void FakeMediaPlayer::setMuted(bool on) {
    muted = on;
    calls << QStringLiteral("setMuted(%1)").arg(on ? "true" : "false");
}

void FakeMediaPlayer::setMediaFileUrl(const QString& clip) {
    url = clip;
    calls << QStringLiteral("setMediaFileUrl(%1)").arg(clip);
}

void FakeMediaPlayer::play() {
    state = Playing;
    calls << QStringLiteral("play()");
}

void FakeMediaPlayer::play(const QString& clip) {
    setMediaFileUrl(clip);
    play();
}

void FakeMediaPlayer::stop() {
    state = Stopped;
    position = 0.0;
    calls << QStringLiteral("stop()");
}

void FakeMediaPlayer::pause() {
    state = Paused;
    calls << QStringLiteral("pause()");
}

void FakeMediaPlayer::jumpTo(double seconds) {
    position = seconds;
    calls << QStringLiteral("jumpTo(%1)").arg(seconds);
}

double FakeMediaPlayer::getDuration() {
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
