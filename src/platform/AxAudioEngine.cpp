/*
 * Drives audio playback from the owner's thread by posting commands to a worker that runs on its
 * own thread. Local files are opened and probed here, and network sources are opened on the
 * worker, which answers through the opened and failed signals. Each clip gets a number (m_clip)
 * and each playback stretch gets a serial from the shared position. Replies tagged with an older
 * clip or serial are ignored, so nothing stale from a replaced clip or an earlier seek reaches
 * listeners.
 */
#include "platform/AxAudioEngine.h"

#include "platform/AxAudioDecoder.h"
#include "platform/AxAudioWorker.h"
#include "platform/AxMediaLocation.h"

#include <QMediaDevices>

AxAudioEngine::AxAudioEngine(QObject* parent) : QObject(parent) {
    m_thread.setObjectName(QStringLiteral("audio"));
    // The worker shares m_position with the engine, so both threads read and write one position
    // object.
    m_worker = new AxAudioWorker(m_position);
    m_worker->moveToThread(&m_thread);
    connect(m_worker, &AxAudioWorker::opened, this, &AxAudioEngine::onOpened);
    connect(m_worker, &AxAudioWorker::failed, this, &AxAudioEngine::onFailed);
    connect(m_worker, &AxAudioWorker::ended, this, &AxAudioEngine::onEnded);
    m_thread.start();
}

AxAudioEngine::~AxAudioEngine() {
    // Set before the worker shuts down so that every decoder predicate from newDecoder turns true
    // from here on.
    m_shuttingDown = true;
    // Blocks until the worker has released its clip on its own thread. Only after that may the
    // thread end and the worker be deleted here.
    QMetaObject::invokeMethod(
        m_worker, [worker = m_worker] { worker->shutdown(); }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
}

template <typename Command> void AxAudioEngine::post(Command command) {
    QMetaObject::invokeMethod(m_worker, std::move(command), Qt::QueuedConnection);
}

std::shared_ptr<AxAudioDecoder> AxAudioEngine::newDecoder(quint64 clip) {
    // The decoder's predicate becomes true once the engine is shutting down or once another open
    // or close has bumped m_clip past this decoder's clip.
    return std::make_shared<AxAudioDecoder>(
        [this, clip] { return m_shuttingDown || m_clip != clip; });
}

AxAudioEngine::OpenResult AxAudioEngine::open(const QString& location) {
    // close() bumps m_clip, so the clip taken next is the new clip's number.
    close();
    const quint64 clip = m_clip;
    const AxMediaLocation where(location);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    std::shared_ptr<AxAudioDecoder> decoder = newDecoder(clip);
    if (where.kind() == AxMediaLocation::Kind::Network) {
        post([worker = m_worker, clip, decoder, where, device] {
            worker->openNetwork(clip, decoder, where, device);
        });
        // The duration is not known yet. It arrives later through onOpened, and only if no other
        // clip replaced this one first.
        return OpenResult::Pending;
    }
    if (!decoder->open(where)) {
        m_errorCode = decoder->errorCode();
        m_errorText = decoder->errorText();
        return OpenResult::Failed;
    }
    m_open = true;
    m_duration = decoder->duration();
    post([worker = m_worker, clip, decoder, device] { worker->load(clip, decoder, device); });
    return OpenResult::Opened;
}

void AxAudioEngine::close() {
    // Invalidates every pending reply of the previous clip, including a network open still in
    // flight.
    ++m_clip;
    const quint64 serial = m_position.restart(0.0);
    m_open = false;
    m_duration = 0.0;
    m_errorCode = 0;
    m_errorText.clear();
    post([worker = m_worker, serial] { worker->close(serial); });
}

void AxAudioEngine::play() {
    post([worker = m_worker] { worker->play(); });
}

void AxAudioEngine::pause() {
    post([worker = m_worker] { worker->pause(); });
}

void AxAudioEngine::stop() {
    // Stop keeps the current position and only starts a new serial, so ends and reports from
    // before the stop are discarded.
    const double seconds = position();
    const quint64 serial = m_position.restart(seconds);
    post([worker = m_worker, serial, seconds] { worker->stop(serial, seconds); });
}

void AxAudioEngine::seek(double seconds) {
    const quint64 serial = m_position.restart(seconds);
    post([worker = m_worker, serial, seconds] { worker->seek(serial, seconds); });
}

void AxAudioEngine::setVolume(double volume) {
    // Clamped to [0, 1]; for example 1.7 becomes 1.0.
    m_volume = qBound(0.0, volume, 1.0);
    applyVolume();
}

void AxAudioEngine::setMuted(bool muted) {
    m_muted = muted;
    applyVolume();
}

void AxAudioEngine::applyVolume() {
    // While muted the worker gets 0 and m_volume is kept, so unmuting restores the level.
    const double volume = m_muted ? 0.0 : m_volume;
    post([worker = m_worker, volume] { worker->setVolume(volume); });
}

void AxAudioEngine::onOpened(quint64 clip, double duration) {
    // Answers from a clip that has since been closed or replaced are dropped.
    if (clip != m_clip) {
        return;
    }
    m_open = true;
    m_duration = duration;
    emit opened();
}

void AxAudioEngine::onFailed(quint64 clip, int code, const QString& text) {
    if (clip != m_clip) {
        return;
    }
    m_open = false;
    m_errorCode = code;
    m_errorText = text;
    emit failed(code, text);
}

void AxAudioEngine::onEnded(quint64 serial) {
    // Drops an end from a playback that a seek or stop has since restarted.
    if (serial == m_position.serial()) {
        emit ended();
    }
}
