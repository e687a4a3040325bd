#include "audio/internal/DeviceOutput.h"

#include "archive/MonotonicClock.h"
#include "audio/internal/RingBuffer.h"

#include <QAudioSink>
#include <QMediaDevices>
#include <QMutex>
#include <QMutexLocker>

#include <algorithm>
#include <vector>

namespace {

// Keeps a stopped sink allocated, and reachable, until the process ends.
void keepUntilExit(std::unique_ptr<QAudioSink> sink) {
    static QMutex mutex;
    static auto* const kept = new std::vector<std::unique_ptr<QAudioSink>>;
    const QMutexLocker locker(&mutex);
    kept->push_back(std::move(sink));
}

} // namespace

DeviceOutput::DeviceOutput(const QAudioDevice& device, const QAudioFormat& format)
    : m_device(device), m_format(format), m_sink(std::make_unique<QAudioSink>(device, format)),
      m_stallWatch(kStallMs, &MonotonicClock::milliseconds) {}

// Whenever its stream runs dry, Qt's PulseAudio sink asks the sound server, from the server
// connection's own thread, to drain the stream, and hands the sink itself to the answer; stop()
// neither cancels nor awaits that request. Freeing the sink before the answer arrives lets that
// thread call into freed memory. The server answers a connection's requests in order, and a
// stream's pending requests are dropped once its removal is confirmed, so opening a new stream
// on the sink, which waits for the server's answer, flushes every earlier answer. That wait never
// ends when the server fails the new stream, so a sink whose server failed or stopped answering,
// or whose device is gone, is kept allocated instead.
DeviceOutput::~DeviceOutput() {
    const bool opened = m_io != nullptr;
    const bool failed = hasFailed();
    m_sink->stop();
    if (!opened) {
        return;
    }
    if (failed || !QMediaDevices::audioOutputs().contains(m_device)) {
        keepUntilExit(std::move(m_sink));
        return;
    }
    if (m_sink->start()) {
        m_sink->stop();
    }
}

bool DeviceOutput::start() {
    m_stallWatch.restart();
    m_io = m_sink->start();
    return m_io && !hasFailed();
}

void DeviceOutput::suspend() {
    m_sink->suspend();
}

// A resumed stream may take as long to play again as a new one.
void DeviceOutput::resume() {
    m_sink->resume();
    m_stallWatch.restart();
}

void DeviceOutput::feed(RingBuffer& ring) {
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

qint64 DeviceOutput::bufferedBytes() const {
    return std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree());
}

qint64 DeviceOutput::playedUSecs() {
    const qint64 playedBytes = std::max<qint64>(0, m_writtenBytes - bufferedBytes());
    const qint64 played = playedBytes / m_format.bytesPerFrame() * 1000000 / m_format.sampleRate();
    m_playedUSecs = std::max(m_playedUSecs, std::min(played, m_sink->processedUSecs()));
    const bool waiting = m_sink->state() == QAudio::SuspendedState || bufferedBytes() == 0;
    m_stalled = m_stallWatch.observe(m_playedUSecs, waiting);
    return m_playedUSecs;
}

bool DeviceOutput::isDrained() {
    return m_pending.isEmpty() && (bufferedBytes() == 0 || m_sink->state() == QAudio::IdleState);
}

bool DeviceOutput::hasFailed() const {
    const QAudio::Error error = m_sink->error();
    return error == QAudio::OpenError || error == QAudio::IOError || error == QAudio::FatalError ||
           m_sink->bytesFree() < 0 || m_stalled;
}

void DeviceOutput::setVolume(double volume) {
    m_sink->setVolume(volume);
}
