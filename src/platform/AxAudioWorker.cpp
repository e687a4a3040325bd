/*
 * Runs on the audio thread and moves decoded PCM to an output. A 10 ms timer runs tick(), which
 * refills a one-second ring buffer from the decoder, feeds the output from the ring and reports
 * the played time into the shared position. A sound device is used when one is given and works,
 * and a silent clock otherwise, which also takes over when the device fails. The position is the
 * seek base plus the time the current output has played, and it is tagged with the serial the
 * engine sent with the last seek, stop or close. A finished or failed clip is reported with its
 * clip number or serial, so the engine can ignore stale results.
 */
#include "platform/AxAudioWorker.h"

#include "platform/AxDeviceOutput.h"
#include "platform/AxPlaybackPosition.h"
#include "platform/AxSilentOutput.h"

#include <QDebug>

#include <algorithm>

namespace {

constexpr int kTickMs = 10;
// The ring holds a second of PCM and is kept at least half full.
constexpr int kRingSeconds = 1;

} // namespace

AxAudioWorker::AxAudioWorker(AxPlaybackPosition& position) : m_position(position) {
    m_timer.setParent(this);
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &AxAudioWorker::tick);
}

AxAudioWorker::~AxAudioWorker() = default;

void AxAudioWorker::load(quint64 clip, std::shared_ptr<AxAudioDecoder> decoder,
                         const QAudioDevice& device) {
    releaseClip();
    m_clip = clip;
    m_decoder = std::move(decoder);
    m_device = device;
    negotiateFormat(device);
    // One second of frames. For example 44100 Hz stereo Int16 gives 4-byte frames and a
    // 176400-byte ring.
    m_ring =
        AxRingBuffer(qsizetype(m_format.sampleRate()) * m_format.bytesPerFrame() * kRingSeconds);
    // A loaded clip's position counts from zero until a seek sets a new base.
    m_base = 0.0;
}

void AxAudioWorker::openNetwork(quint64 clip, std::shared_ptr<AxAudioDecoder> decoder,
                                const AxMediaLocation& location, const QAudioDevice& device) {
    releaseClip();
    if (!decoder->open(location)) {
        emit failed(clip, decoder->errorCode(), decoder->errorText());
        return;
    }
    const double duration = decoder->duration();
    // load() calls releaseClip() again, which is harmless because nothing was loaded since the
    // first release.
    load(clip, std::move(decoder), device);
    emit opened(clip, duration);
}

void AxAudioWorker::negotiateFormat(const QAudioDevice& device) {
    // Int16 at the decoder's own rate and channel count is tried first.
    m_format.setSampleFormat(QAudioFormat::Int16);
    m_format.setSampleRate(m_decoder->sampleRate());
    m_format.setChannelCount(m_decoder->channelCount());
    // A null device means the silent clock, which takes any format.
    if (device.isNull() || device.isFormatSupported(m_format)) {
        return;
    }
    const QAudioFormat preferred = device.preferredFormat();
    // The decoder is asked to resample to the device's rate, with its channel count limited to 1
    // or 2. For example a 48000 Hz six-channel preference requests 48000 Hz stereo. If the decoder
    // refuses, the format stays as it was and the device may then fail to start, which falls back
    // to the silent clock.
    if (m_decoder->setOutputFormat(preferred.sampleRate(),
                                   std::clamp(preferred.channelCount(), 1, 2))) {
        m_format.setSampleRate(m_decoder->sampleRate());
        m_format.setChannelCount(m_decoder->channelCount());
    }
}

void AxAudioWorker::close(quint64 serial) {
    releaseClip();
    m_serial = serial;
    m_base = 0.0;
}

void AxAudioWorker::releaseClip() {
    m_timer.stop();
    m_output.reset();
    m_decoder.reset();
    m_ring.clear();
    m_pcm.clear();
    m_playing = false;
    m_decodedAll = false;
}

void AxAudioWorker::seek(quint64 serial, double seconds) {
    m_serial = serial;
    // The old output is dropped with the audio it still buffered, so nothing from before the seek
    // is heard.
    m_output.reset();
    m_ring.clear();
    m_pcm.clear();
    m_decodedAll = false;
    // A new output counts played time from zero, so positions become seconds plus that count.
    m_base = seconds;
    if (m_decoder && !m_decoder->seek(seconds)) {
        fail(m_decoder->errorCode(), m_decoder->errorText());
        return;
    }
    // A paused clip stays without an output until play() creates one at the new position.
    if (m_playing) {
        startOutput();
    }
}

void AxAudioWorker::play() {
    // Playing with an existing output is a no-op.
    if (m_playing && m_output) {
        return;
    }
    m_playing = true;
    if (!m_decoder) {
        return;
    }
    if (m_output) {
        // A paused output resumes where it stopped instead of being recreated.
        m_output->resume();
    } else {
        startOutput();
    }
    m_timer.start();
}

void AxAudioWorker::pause() {
    m_playing = false;
    m_timer.stop();
    if (m_output) {
        // Captures the time played up to now before the output is suspended.
        reportPosition();
        m_output->suspend();
    }
}

void AxAudioWorker::stop(quint64 serial, double seconds) {
    // m_playing is cleared before seek() so that the seek does not start a new output.
    m_playing = false;
    m_timer.stop();
    seek(serial, seconds);
}

void AxAudioWorker::setVolume(double volume) {
    m_volume = volume;
    if (m_output) {
        m_output->setVolume(volume);
    }
}

void AxAudioWorker::shutdown() {
    releaseClip();
}

void AxAudioWorker::startOutput() {
    if (!m_decoder) {
        return;
    }
    m_output.reset();
    // The device is tried first. If it cannot start, the silent clock runs in its place.
    if (!m_device.isNull()) {
        auto device = std::make_unique<AxDeviceOutput>(m_device, m_format);
        if (device->start()) {
            m_output = std::move(device);
        } else {
            qDebug("WARNING: the audio device cannot play; playing on the silent clock");
        }
    }
    if (!m_output) {
        m_output =
            std::make_unique<AxSilentOutput>(m_format.sampleRate(), m_format.bytesPerFrame());
        m_output->start();
    }
    // Each new output starts at the level last set by setVolume().
    m_output->setVolume(m_volume);
    m_timer.start();
}

void AxAudioWorker::switchToSilentOutput() {
    qDebug("WARNING: the audio device failed; playing on the silent clock");
    reportPosition();
    // The silent clock starts counting from zero, so its base is the position reached on the
    // device.
    m_base = m_position.seconds();
    // Clearing the device keeps later seeks and plays on the silent clock as well.
    m_device = QAudioDevice();
    m_output.reset();
    startOutput();
}

void AxAudioWorker::tick() {
    // Nothing to do after a pause, stop, finish or failure, so the timer stops itself.
    if (!m_playing || !m_output) {
        m_timer.stop();
        return;
    }
    // A decoder failure has already released the clip and reported the failure.
    if (!fillRing()) {
        return;
    }
    m_output->feed(m_ring);
    if (m_output->hasFailed()) {
        switchToSilentOutput();
        return;
    }
    reportPosition();
    // The clip ends only when the decoder is exhausted, no PCM is left in m_pcm or the ring, and
    // the output has played everything.
    if (m_decodedAll && m_pcm.isEmpty() && m_ring.isEmpty() && m_output->isDrained()) {
        finish();
    }
}

bool AxAudioWorker::fillRing() {
    // Keeps the ring at least half full. Decoded bytes that do not fit the ring wait in m_pcm and
    // are written before anything new is decoded.
    while (!m_decodedAll && m_ring.size() < m_ring.capacity() / 2) {
        if (!m_pcm.isEmpty()) {
            m_pcm.remove(0, m_ring.write(m_pcm.constData(), m_pcm.size()));
            continue;
        }
        switch (m_decoder->read(m_pcm)) {
        case AxAudioDecoder::Status::Data:
            break;
        case AxAudioDecoder::Status::End:
            m_decodedAll = true;
            break;
        case AxAudioDecoder::Status::Failed:
            fail(m_decoder->errorCode(), m_decoder->errorText());
            return false;
        }
    }
    // Tops the ring up beyond half with what is left in m_pcm, so decoded bytes wait in m_pcm as
    // little as possible.
    if (!m_pcm.isEmpty()) {
        m_pcm.remove(0, m_ring.write(m_pcm.constData(), m_pcm.size()));
    }
    return true;
}

double AxAudioWorker::clampToDuration(double seconds) const {
    const double duration = m_decoder ? m_decoder->duration() : 0.0;
    // A duration of zero counts as unknown and leaves the position unclamped.
    return duration > 0.0 ? std::min(seconds, duration) : seconds;
}

void AxAudioWorker::reportPosition() {
    if (m_output) {
        // For example a seek to 30 s followed by 2.5 s of played output reports 32.5 s.
        m_position.report(m_serial, clampToDuration(m_base + m_output->playedUSecs() / 1e6));
    }
}

void AxAudioWorker::finish() {
    reportPosition();
    if (m_decoder && m_decoder->duration() > 0.0) {
        // Moves the position to the full length even when the output's count fell short. The
        // report can only raise the position.
        m_position.report(m_serial, m_decoder->duration());
    }
    m_playing = false;
    m_timer.stop();
    m_output.reset();
    emit ended(m_serial);
}

void AxAudioWorker::fail(int code, const QString& text) {
    // The failure is tagged with the clip number so the engine can drop it if the clip was
    // replaced.
    const quint64 clip = m_clip;
    releaseClip();
    emit failed(clip, code, text);
}
