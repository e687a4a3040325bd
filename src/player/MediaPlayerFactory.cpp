/*
 * Builds the concrete players, each constructed with false: media type 0 gives the Windows Media
 * player, any other type the RealPlayer.
 */
#include "player/MediaPlayerFactory.h"

#include "media/MSWindowsMediaPlayer.h"
#include "media/NoAudioMediaPlayer.h"
#include "media/RealPlayer.h"

MediaPlayerFactory::~MediaPlayerFactory() = default;

std::unique_ptr<IMediaPlayer> ControlMediaPlayerFactory::createAudioPlayer(unsigned mediaType) {
    if (mediaType == 0) {
        return std::make_unique<MSWindowsMediaPlayer>(false);
    }
    return std::make_unique<RealPlayer>(false);
}

std::unique_ptr<IMediaPlayer> ControlMediaPlayerFactory::createNoAudioPlayer() {
    return std::make_unique<NoAudioMediaPlayer>(false);
}
