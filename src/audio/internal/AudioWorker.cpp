/*
 * Runs one clip's playback on the audio thread. Commands posted through post() run one at a time
 * on the command queue. A 10 ms timer drives tick(), which decodes into m_pcm, moves that PCM into
 * the ring, hands the ring to the current output and reports the position. seek(), stop() and
 * close() retire the current output and clear the buffers, so sound from the old place never plays
 * after the move. The reported position is m_base, the clip second where the current output began,
 * plus what that output has played.
 */
#include "audio/internal/AudioWorker.h"

#include "archive/Assert.h"
#include "archive/DiagnosticLog.h"
#include "audio/PlaybackPosition.h"
#include "audio/internal/DeviceOutput.h"
#include "audio/internal/SilentOutput.h"

#include <QDebug>
#include <QThread>

#include <algorithm>

namespace {

// Ten milliseconds between ticks is far less than the half second the ring keeps buffered, so a
// late tick does not starve the output.
constexpr int kTickMs = 10;
// The ring holds a second of PCM and is kept at least half full.
constexpr int kRingSeconds = 1;

} // namespace

// Parenting the member timer to the worker makes it follow the worker when the worker moves to the
// audio thread, so its timeouts fire there.
AudioWorker::AudioWorker(PlaybackPosition& position) : m_position(position) {
    m_timer.setParent(this);
    m_timer.setInterval(kTickMs);
    // A tick that comes while a command runs is skipped; the timer brings the next one.
    connect(&m_timer, &QTimer::timeout, this,
            [this] { m_commands.runExclusive([this] { tick(); }); });
}

AudioWorker::~AudioWorker() = default;

void AudioWorker::post(std::function<void()> command) {
    m_commands.post(std::move(command));
}

// Leaves the clip paused at its start: releaseClip() clears m_playing, and no output is built
// until play(). m_serial is not touched, so position reports keep the serial set by the last
// close() or seek().
void AudioWorker::load(quint64 clip, std::shared_ptr<AudioDecoder> decoder,
                       const QAudioDevice& device) {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    retireOutput();
    releaseClip();
    m_clip = clip;
    m_decoder = std::move(decoder);
    m_device = device;
    negotiateFormat(device);
    // Sized only after negotiateFormat(), which may change the rate and channels. For example,
    // 48000 Hz stereo Int16 is 4 bytes per frame, giving a 192000-byte ring.
    m_ring = RingBuffer(qsizetype(m_format.sampleRate()) * m_format.bytesPerFrame() * kRingSeconds);
    m_base = 0.0;
}

// The previous clip is released before the open is tried, so a failed open leaves no clip at all
// and reports the new clip's id.
void AudioWorker::openNetwork(quint64 clip, std::shared_ptr<AudioDecoder> decoder,
                              const MediaLocation& location, const QAudioDevice& device) {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    retireOutput();
    releaseClip();
    if (!decoder->open(location)) {
        emit failed(clip, decoder->errorCode(), decoder->errorText());
        return;
    }
    // Read before the decoder is moved into load().
    const double duration = decoder->duration();
    load(clip, std::move(decoder), device);
    emit opened(clip, duration);
}

// Starts from the decoder's own rate and channels as 16-bit samples. That format is kept for the
// silent clock (null device) or when the device accepts it. Otherwise the decoder is asked to
// convert to the device's preferred rate, with at most 2 channels (a 6-channel preference asks for
// 2). If the decoder refuses, the native format stays, and startOutput() falls back to the silent
// clock if the device will not start with it.
void AudioWorker::negotiateFormat(const QAudioDevice& device) {
    m_format.setSampleFormat(QAudioFormat::Int16);
    m_format.setSampleRate(m_decoder->sampleRate());
    m_format.setChannelCount(m_decoder->channelCount());
    if (device.isNull() || device.isFormatSupported(m_format)) {
        return;
    }
    const QAudioFormat preferred = device.preferredFormat();
    if (m_decoder->setOutputFormat(preferred.sampleRate(),
                                   std::clamp(preferred.channelCount(), 1, 2))) {
        // Takes the rate and channels the decoder now reports, not the ones asked for.
        m_format.setSampleRate(m_decoder->sampleRate());
        m_format.setChannelCount(m_decoder->channelCount());
    }
}

// The clip's output is retired, not destroyed, so that the next clip's stream finds the sound
// server still busy; the clip itself, its decoder and file, goes at once.
void AudioWorker::close(quint64 serial) {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    retireOutput();
    releaseClip();
    m_serial = serial;
    m_base = 0.0;
}

// The timer stops first so no tick reaches the decoder after it is reset. The outputs, m_clip and
// m_serial are left alone.
void AudioWorker::releaseClip() {
    m_timer.stop();
    m_decoder.reset();
    m_ring.clear();
    m_pcm.clear();
    m_playing = false;
    m_decodedAll = false;
    m_awaitingPlacement = false;
}

// The serial is stored before placing, so position reports and the decoder's give-way test both
// use it. m_base becomes the target, so the next output's played time counts from there. Without a
// decoder only this state changes. An output is started only if playback was running and the clip
// was placed.
void AudioWorker::seek(quint64 serial, double seconds) {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    m_serial = serial;
    retireOutput();
    m_ring.clear();
    m_pcm.clear();
    m_decodedAll = false;
    m_base = seconds;
    if (m_decoder && !placeDecoder(serial, seconds)) {
        return;
    }
    if (m_playing) {
        startOutput();
    }
}

// Every later repositioning comes with a new serial and a command of its own, queued behind this
// one: a seek that waits for the server gives way to it, and nothing plays until it has run.
bool AudioWorker::placeDecoder(quint64 serial, double seconds) {
    // The lambda tells the decoder to give way as soon as PlaybackPosition carries another serial.
    // A superseded seek sets m_awaitingPlacement, which keeps startOutput() from playing. A failed
    // one releases everything through fail().
    const bool network = m_decoder->isNetworkClip();
    if (network) {
        emit networkSeek(serial, true);
    }
    const AudioDecoder::Placement placement =
        m_decoder->seek(seconds, [this, serial] { return m_position.serial() != serial; });
    if (network) {
        emit networkSeek(serial, false);
    }
    m_awaitingPlacement = placement == AudioDecoder::Placement::Superseded;
    if (placement == AudioDecoder::Placement::Failed) {
        fail(m_decoder->errorCode(), m_decoder->errorText());
    }
    return placement == AudioDecoder::Placement::Placed;
}

// Without a decoder only the flag is set. A paused output is resumed; otherwise one is built. If
// startOutput() builds nothing because a seek is awaited, the first tick stops the timer again.
void AudioWorker::play() {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    if (m_playing && m_output) {
        return;
    }
    m_playing = true;
    if (!m_decoder) {
        return;
    }
    if (m_output) {
        m_output->resume();
    } else {
        startOutput();
    }
    m_timer.start();
}

// The position is reported before suspending, so it shows where sound stopped.
void AudioWorker::pause() {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    m_playing = false;
    m_timer.stop();
    if (m_output) {
        reportPosition();
        m_output->suspend();
    }
}

// m_playing is cleared before seek(), so seek() places the clip without starting an output.
void AudioWorker::stop(quint64 serial, double seconds) {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    m_playing = false;
    m_timer.stop();
    seek(serial, seconds);
}

void AudioWorker::setVolume(double volume) {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    m_volume = volume;
    if (m_output) {
        m_output->setVolume(volume);
    }
}

void AudioWorker::shutdown() {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    releaseClip();
    releaseOutputs();
}

// The device is tried first, and the silent clock is used when there is no device or it will not
// start. The retired output is dropped only after the new one has started, so the sound server
// always has a stream.
void AudioWorker::startOutput() {
    if (!m_decoder || m_awaitingPlacement) {
        return;
    }
    m_output.reset();
    if (!m_device.isNull()) {
        auto device = std::make_unique<DeviceOutput>(m_device, m_format);
        if (device->start()) {
            m_output = std::move(device);
        } else {
            qDebug("WARNING: the audio device cannot play; playing on the silent clock");
        }
    }
    if (!m_output) {
        m_output = std::make_unique<SilentOutput>(m_format.sampleRate(), m_format.bytesPerFrame());
        m_output->start();
    }
    m_output->setVolume(m_volume);
    m_retired.reset();
    m_timer.start();
}

void AudioWorker::releaseOutputs() {
    m_retired.reset();
    m_output.reset();
}

// An output found already retired is replaced; with no output to retire, the one retired is kept
// for the next clip (the controls close twice when they change clips).
void AudioWorker::retireOutput() {
    if (!m_output) {
        return;
    }
    m_output->suspend();
    m_retired = std::move(m_output);
}

// The failing device's position becomes m_base, because the silent clock counts played time from
// zero. Clearing m_device keeps later outputs of this clip on the silent clock until load() sets a
// device again.
void AudioWorker::switchToSilentOutput() {
    qDebug("WARNING: the audio device failed; playing on the silent clock");
    reportPosition();
    m_base = m_position.seconds();
    m_device = QAudioDevice();
    m_output.reset();
    startOutput();
}

// fillRing() returns false only after fail() has released the clip and outputs, so nothing more
// may be touched. The end needs all four: the decoder finished, no pending PCM, an empty ring and
// a drained output.
void AudioWorker::tick() {
    OMBREVIA_ASSERT(QThread::currentThread() == thread());
    if (!m_playing || !m_output) {
        m_timer.stop();
        return;
    }
    if (!fillRing()) {
        return;
    }
    m_output->feed(m_ring);
    if (m_output->hasFailed()) {
        switchToSilentOutput();
        return;
    }
    reportPosition();
    if (m_decodedAll && m_pcm.isEmpty() && m_ring.isEmpty() && m_output->isDrained()) {
        finish();
    }
}

// Stops once the ring is half full or the decoder has ended; for a 192000-byte ring, that is at
// 96000 bytes. m_pcm is emptied into the ring before the decoder is read again. A partial write
// leaves the rest pending, and the final write tops the ring up past half.
bool AudioWorker::fillRing() {
    while (!m_decodedAll && m_ring.size() < m_ring.capacity() / 2) {
        if (!m_pcm.isEmpty()) {
            m_pcm.remove(0, m_ring.write(m_pcm.constData(), m_pcm.size()));
            continue;
        }
        switch (m_decoder->read(m_pcm)) {
        case AudioDecoder::Status::Data:
            break;
        case AudioDecoder::Status::End:
            m_decodedAll = true;
            break;
        case AudioDecoder::Status::Failed:
            fail(m_decoder->errorCode(), m_decoder->errorText());
            return false;
        }
    }
    if (!m_pcm.isEmpty()) {
        m_pcm.remove(0, m_ring.write(m_pcm.constData(), m_pcm.size()));
    }
    return true;
}

// An unknown duration (0) leaves the value as is. For a 60 s clip, 59.9 + 0.2 reports 60.
double AudioWorker::clampToDuration(double seconds) const {
    const double duration = m_decoder ? m_decoder->duration() : 0.0;
    return duration > 0.0 ? std::min(seconds, duration) : seconds;
}

// With m_base 30 s and 2500000 µs played, this reports 32.5 s.
void AudioWorker::reportPosition() {
    if (m_output) {
        m_position.report(m_serial, clampToDuration(m_base + m_output->playedUSecs() / 1e6));
    }
}

// The full duration is reported last, so the position ends exactly at the clip's end even if
// played time fell short. The output is destroyed, not retired.
void AudioWorker::finish() {
    reportPosition();
    if (m_decoder && m_decoder->duration() > 0.0) {
        m_position.report(m_serial, m_decoder->duration());
    }
    m_playing = false;
    m_timer.stop();
    m_output.reset();
    emit ended(m_serial);
}

// The clip id is copied before releaseClip() clears the state; both outputs, the retired one
// included, are released.
void AudioWorker::fail(int code, QString text) {
    const quint64 clip = m_clip;
    qCDebug(lcOmbrevia, "AudioWorker: clip %llu failed: %s", static_cast<unsigned long long>(clip),
            qPrintable(text));
    releaseClip();
    releaseOutputs();
    emit failed(clip, code, text);
}
