#pragma once

#include <memory>

class IMediaPlayer;

// Makes the media players of a recording: its one audio player, chosen by the media type of its
// first clip (0 for Windows Media, anything else for RealMedia), and the silent clock for the
// stretches without audio. Both with auto-start off.
class MediaPlayerFactory {
public:
    virtual ~MediaPlayerFactory();

    virtual std::unique_ptr<IMediaPlayer> createAudioPlayer(unsigned mediaType) = 0;
    virtual std::unique_ptr<IMediaPlayer> createNoAudioPlayer() = 0;
};

// The players on the platform's media player controls and the timer-driven silent clock.
class ControlMediaPlayerFactory : public MediaPlayerFactory {
public:
    std::unique_ptr<IMediaPlayer> createAudioPlayer(unsigned mediaType) override;
    std::unique_ptr<IMediaPlayer> createNoAudioPlayer() override;
};
