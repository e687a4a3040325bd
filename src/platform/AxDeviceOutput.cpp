#include "platform/AxDeviceOutput.h"

#include "platform/AxRingBuffer.h"

#include <QAudioSink>
#include <QTimer>

#include <algorithm>

namespace {

// Longer than a sound server takes to start playing a new stream (about a second).
constexpr qint64 kStallMs = 3000;
// Longer than a sound server takes to answer a request of a stopped sink.
constexpr int kSinkLingerMs = 1000;

} // namespace

AxDeviceOutput::AxDeviceOutput(const QAudioDevice& device, const QAudioFormat& format)
    : m_format(format), m_sink(std::make_unique<QAudioSink>(device, format)) {}

// After an underrun the PulseAudio sink asks the server to drain its stream and names itself
// as the recipient of the answer, which stopping it does not withdraw; the answer comes from
// the server's thread. The stopped sink therefore lives on a while, so that the answer never
// reaches a deleted sink (deleting it later also keeps the event processing of its destructor
// out of the middle of the caller). One stopped when its thread ends is left to the process.
AxDeviceOutput::~AxDeviceOutput() {
    if (m_sink) {
        m_sink->stop();
        QAudioSink* sink = m_sink.release();
        QTimer::singleShot(kSinkLingerMs, sink, [sink] { delete sink; });
    }
}

bool AxDeviceOutput::start() {
    m_sinceProgress.start();
    m_io = m_sink->start();
    return m_io && !hasFailed();
}

void AxDeviceOutput::suspend() {
    m_sink->suspend();
}

void AxDeviceOutput::resume() {
    m_sink->resume();
}

void AxDeviceOutput::feed(AxRingBuffer& ring) {
    if (!m_io || m_sink->state() == QAudio::SuspendedState) {
        return;
    }
    const qint64 frameBytes = m_format.bytesPerFrame();
    const qint64 room = std::max<qint64>(0, m_sink->bytesFree()) / frameBytes * frameBytes;
    if (m_pending.isEmpty() && room > 0) {
        m_pending.resize(std::min<qint64>(room, ring.size() / frameBytes * frameBytes));
        ring.read(m_pending.data(), m_pending.size());
    }
    if (m_pending.isEmpty() || room == 0) {
        return;
    }
    const qint64 written =
        m_io->write(m_pending.constData(), std::min<qint64>(room, m_pending.size()));
    if (written > 0) {
        m_writtenBytes += written;
        m_pending.remove(0, written);
    }
}

qint64 AxDeviceOutput::bufferedBytes() const {
    return std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree());
}

qint64 AxDeviceOutput::playedUSecs() {
    const qint64 playedBytes = std::max<qint64>(0, m_writtenBytes - bufferedBytes());
    const qint64 played = playedBytes / m_format.bytesPerFrame() * 1000000 / m_format.sampleRate();
    watchProgress(std::max(m_playedUSecs, std::min(played, m_sink->processedUSecs())));
    return m_playedUSecs;
}

void AxDeviceOutput::watchProgress(qint64 playedUSecs) {
    const bool waiting = m_sink->state() == QAudio::SuspendedState || bufferedBytes() == 0;
    if (playedUSecs > m_playedUSecs || waiting) {
        m_sinceProgress.start();
    }
    m_playedUSecs = playedUSecs;
    m_stalled = m_sinceProgress.elapsed() > kStallMs;
}

bool AxDeviceOutput::isDrained() {
    return m_pending.isEmpty() && (bufferedBytes() == 0 || m_sink->state() == QAudio::IdleState);
}

bool AxDeviceOutput::hasFailed() const {
    const QAudio::Error error = m_sink->error();
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError ||
           m_sink->bytesFree() < 0 || m_stalled;
}

void AxDeviceOutput::setVolume(double volume) {
    m_sink->setVolume(volume);
}
