/*
 * Turns the nanoseconds since the previous feed into whole frames at the sample rate, drops that
 * many frames' bytes from the ring and counts them as played. playedUSecs() comes from that count.
 */
#include "audio/internal/SilentOutput.h"

#include "audio/internal/RingBuffer.h"

namespace {

constexpr qint64 kNSecsPerSec = 1000000000;

} // namespace

SilentOutput::SilentOutput(int sampleRate, int bytesPerFrame)
    : m_sampleRate(sampleRate), m_bytesPerFrame(bytesPerFrame) {}

bool SilentOutput::start() {
    resume();
    return true;
}

void SilentOutput::suspend() {
    m_running = false;
}

void SilentOutput::resume() {
    // Resuming while running would restart the clock and drop the time since the last feed.
    if (m_running) {
        return;
    }
    m_clock.start();
    m_lastNSecs = 0;
    m_carryNSecs = 0;
    m_running = true;
}

void SilentOutput::feed(RingBuffer& ring) {
    if (!m_running) {
        return;
    }
    const qint64 now = m_clock.nsecsElapsed();
    const qint64 elapsed = now - m_lastNSecs + m_carryNSecs;
    m_lastNSecs = now;
    // At 48000 Hz, 10010000 ns gives 480 frames, and the 10000 ns beyond them carry to the next
    // feed.
    const qint64 dueFrames = elapsed * m_sampleRate / kNSecsPerSec;
    const qint64 frames = ring.skip(dueFrames * m_bytesPerFrame) / m_bytesPerFrame;
    m_playedFrames += frames;
    // Time not covered by whole frames carries over; time without PCM to play is lost.
    m_carryNSecs = frames == dueFrames ? elapsed - frames * kNSecsPerSec / m_sampleRate : 0;
}

qint64 SilentOutput::playedUSecs() {
    // 48000 frames played at 48000 Hz gives 1000000 µs.
    return m_playedFrames * 1000000 / m_sampleRate;
}
