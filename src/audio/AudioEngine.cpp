/*
 * Forwards each command from the GUI thread to an AudioWorker on m_thread and filters the reports
 * it sends back. m_clip numbers each clip and the position serial numbers each restart (close,
 * stop, seek), and a report carrying a number that is no longer current is dropped. Local clips
 * are opened here at once, while network clips are opened by the worker, which answers through
 * onOpened or onFailed.
 */
#include "audio/AudioEngine.h"

#include "audio/AudioDecoder.h"
#include "audio/MediaLocation.h"
#include "audio/internal/AudioWorker.h"

#include <QMediaDevices>
#include <QSemaphore>

namespace {

constexpr int kBufferingDelayMs = 250;

} // namespace

bool AudioEngine::canPlay(const char* format, const char* codec) {
    return AudioDecoder::canPlay(format, codec);
}

AudioEngine::AudioEngine(QObject* parent) : AudioEngine(parent, AudioDecoder::kNetworkTimeoutMs) {}

AudioEngine::AudioEngine(QObject* parent, int networkTimeoutMs)
    : QObject(parent), m_networkTimeoutMs(networkTimeoutMs),
      m_worker(std::make_unique<AudioWorker>(m_position)) {
    m_thread.setObjectName(QStringLiteral("audio"));
    m_worker->moveToThread(&m_thread);
    connect(m_worker.get(), &AudioWorker::opened, this, &AudioEngine::onOpened);
    connect(m_worker.get(), &AudioWorker::failed, this, &AudioEngine::onFailed);
    connect(m_worker.get(), &AudioWorker::ended, this, &AudioEngine::onEnded);
    connect(m_worker.get(), &AudioWorker::networkSeek, this, &AudioEngine::onNetworkSeek);
    m_bufferingDelay.setSingleShot(true);
    m_bufferingDelay.setInterval(kBufferingDelayMs);
    connect(&m_bufferingDelay, &QTimer::timeout, this, [this] { showBuffering(true); });
    m_thread.start();
}

// The worker releases its clip and output on its own thread, after the commands queued before;
// it is destroyed here once that thread has ended.
AudioEngine::~AudioEngine() {
    // Set before the shutdown command so each decoder's callback answers true and a blocking
    // network step aborts instead of holding the queue.
    m_shuttingDown = true;
    QSemaphore shutDown;
    post([worker = m_worker.get(), &shutDown] {
        worker->shutdown();
        shutDown.release();
    });
    // Blocks until the worker has shut down; shutDown lives on this stack and is captured by
    // reference, so it must outlive the command.
    shutDown.acquire();
    m_thread.quit();
    m_thread.wait();
}

// Every command reaches the worker through its command queue, in the order given.
template <typename Command> void AudioEngine::post(Command command) {
    m_worker->post(std::move(command));
}

std::shared_ptr<AudioDecoder> AudioEngine::newDecoder(quint64 clip) {
    // A decoder made for clip 3 is interrupted once close() moves m_clip to 4 or the engine starts
    // shutting down; both are atomics read from the audio thread.
    return std::make_shared<AudioDecoder>([this, clip] { return m_shuttingDown || m_clip != clip; },
                                          m_networkTimeoutMs);
}

AudioEngine::OpenResult AudioEngine::open(const QString& location) {
    close();
    const quint64 clip = m_clip;
    const MediaLocation where(location);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    std::shared_ptr<AudioDecoder> decoder = newDecoder(clip);
    if (where.kind() == MediaLocation::Kind::Network) {
        post([worker = m_worker.get(), clip, decoder, where, device] {
            worker->openNetwork(clip, decoder, where, device);
        });
        return OpenResult::Pending;
    }
    // Opens a local clip here, blocking the caller; a failure is returned directly and no failed()
    // signal is emitted.
    if (!decoder->open(where)) {
        m_errorCode = decoder->errorCode();
        m_errorText = decoder->errorText();
        return OpenResult::Failed;
    }
    m_open = true;
    m_duration = decoder->duration();
    post([worker = m_worker.get(), clip, decoder, device] { worker->load(clip, decoder, device); });
    return OpenResult::Opened;
}

void AudioEngine::close() {
    // Replacing the clip number makes onOpened and onFailed ignore the old clip and turns its
    // decoders' callbacks true.
    ++m_clip;
    const quint64 serial = m_position.restart(0.0);
    m_open = false;
    m_duration = 0.0;
    m_errorCode = 0;
    m_errorText.clear();
    // Nothing of the closed clip is told any more, the end of its wait neither.
    m_bufferingDelay.stop();
    m_buffering = false;
    post([worker = m_worker.get(), serial] { worker->close(serial); });
}

void AudioEngine::play() {
    post([worker = m_worker.get()] { worker->play(); });
}

void AudioEngine::pause() {
    post([worker = m_worker.get()] { worker->pause(); });
}

void AudioEngine::stop() {
    // A new serial at the current position keeps the position while dropping any ended() report of
    // the run it halts.
    const double seconds = position();
    const quint64 serial = m_position.restart(seconds);
    post([worker = m_worker.get(), serial, seconds] { worker->stop(serial, seconds); });
}

void AudioEngine::seek(double seconds) {
    const quint64 serial = m_position.restart(seconds);
    post([worker = m_worker.get(), serial, seconds] { worker->seek(serial, seconds); });
}

void AudioEngine::setVolume(double volume) {
    m_volume = qBound(0.0, volume, 1.0);
    applyVolume();
}

void AudioEngine::setMuted(bool muted) {
    m_muted = muted;
    applyVolume();
}

void AudioEngine::applyVolume() {
    // Muting sends 0 but leaves m_volume, so unmuting restores the earlier level.
    const double volume = m_muted ? 0.0 : m_volume;
    post([worker = m_worker.get(), volume] { worker->setVolume(volume); });
}

void AudioEngine::onOpened(quint64 clip, double duration) {
    if (clip != m_clip) {
        return;
    }
    m_open = true;
    m_duration = duration;
    emit opened();
}

void AudioEngine::onFailed(quint64 clip, int code, const QString& text) {
    if (clip != m_clip) {
        return;
    }
    m_open = false;
    m_errorCode = code;
    m_errorText = text;
    emit failed(code, text);
}

void AudioEngine::onEnded(quint64 serial) {
    // A seek or stop after the worker reached the end opens a new serial, so that earlier ended
    // report is dropped.
    if (serial == m_position.serial()) {
        emit ended();
    }
}

// A seek still under way once the delay has passed waits for the server. The start of a
// superseded seek is stale; the end of a seek never is.
void AudioEngine::onNetworkSeek(quint64 serial, bool underWay) {
    if (!underWay) {
        // Stopping the delay means a seek finished within 250 ms never shows buffering at all.
        m_bufferingDelay.stop();
        showBuffering(false);
    } else if (serial == m_position.serial()) {
        m_bufferingDelay.start();
    }
}

void AudioEngine::showBuffering(bool shown) {
    if (shown != m_buffering) {
        m_buffering = shown;
        emit buffering(shown);
    }
}
