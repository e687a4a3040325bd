#pragma once

#include "audio/internal/AudioOutput.h"

#include <QElapsedTimer>

// The output used when there is no sound device, or when the device failed: it plays nothing
// and consumes the PCM at real time, as measured by a monotonic clock. While the ring is empty
// the clock holds, as a device would.
class SilentOutput : public AudioOutput {
public:
    SilentOutput(int sampleRate, int bytesPerFrame);

    bool start() override;
    void suspend() override;
    void resume() override;
    void feed(RingBuffer& ring) override;
    qint64 playedUSecs() override;
    bool isDrained() override { return true; }
    bool hasFailed() const override { return false; }
    void setVolume(double) override {}

private:
    const int m_sampleRate;
    const int m_bytesPerFrame;
    QElapsedTimer m_clock;
    qint64 m_lastNSecs = 0;
    qint64 m_carryNSecs = 0;
    qint64 m_playedFrames = 0;
    bool m_running = false;
};
