/*
 * Constructs and destroys the abstract player base, passing the parent to QObject.
 */
#include "media/IMediaPlayer.h"

IMediaPlayer::IMediaPlayer(QObject* parent) : QObject(parent) {}

IMediaPlayer::~IMediaPlayer() = default;
