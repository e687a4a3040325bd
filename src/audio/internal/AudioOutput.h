#pragma once

#include <QtGlobal>

class RingBuffer;

// Where decoded PCM goes while a clip plays: a sound device, or a silent clock that consumes
// the PCM at the pace of a monotonic timer.
class AudioOutput {
public:
    virtual ~AudioOutput() = default;

    // False when the output cannot play.
    virtual bool start() = 0;
    virtual void suspend() = 0;
    virtual void resume() = 0;
    // Takes from the ring what the output can accept now.
    virtual void feed(RingBuffer& ring) = 0;
    // Microseconds of PCM played since start(); never decreases.
    virtual qint64 playedUSecs() = 0;
    // True once everything taken from the ring has been played.
    virtual bool isDrained() = 0;
    virtual bool hasFailed() const = 0;
    // Linear, 0 to 1.
    virtual void setVolume(double volume) = 0;
};
