/*
 * Decodes one audio clip with FFmpeg into packed signed 16-bit PCM at a rate of 8000–192000 Hz
 * with one or two channels. open runs openContainer, openDecoder and createResampler in turn. For
 * a local clip of unknown length, it first scans every packet for the duration and then rewinds.
 * Each read pulls one packet, decodes it and converts its frames through appendFrame; at the
 * container's end, read drains the decoder and the resampler. seek sets m_dropUntil, and then
 * either seeks the container, lets decoding run forward, or rewinds. appendFrame discards the PCM
 * that lies before the target. FFmpeg polls an interrupt callback during blocking I/O. That
 * callback ends a step when the caller no longer wants the clip, when a network seek is
 * superseded, or when the server stays silent past the deadline.
 */
#include "audio/AudioDecoder.h"

#include "audio/FfmpegLog.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include "archive/Assert.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Given to FFmpeg as the context's codec whitelist, and checked again against the chosen decoder's
// name in codecAllowed.
const char* const kCodecWhitelist = "wmav1,wmav2,wmapro,wmavoice,wmalossless,cook,real_144,"
                                    "real_288,sipr,atrac3,ralf,aac,ac3";
// The CA bundle for TLS verification of network clips.
const char* const kCaBundle = "/etc/ssl/certs/ca-certificates.crt";
// A codec rate outside 8000–192000 Hz is output at 48000 Hz instead.
constexpr int kMinOutputRate = 8000;
constexpr int kMaxOutputRate = 192000;
constexpr int kFallbackOutputRate = 48000;

QString ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // The buffer starts zeroed, so the text stays terminated.
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

bool codecAllowed(const char* name) {
    const QByteArray allowed(kCodecWhitelist);
    // Only an exact match with an entry counts; "aac" passes, "aac_latm" does not. A null name is
    // refused.
    return name && allowed.split(',').contains(QByteArray(name));
}

// Owns an AVDictionary of options until FFmpeg takes what it needs.
class Options {
public:
    // avformat_open_input leaves unused entries in the dictionary, and this frees whatever
    // remains.
    ~Options() { av_dict_free(&m_dictionary); }
    void set(const char* key, const char* value) { av_dict_set(&m_dictionary, key, value, 0); }
    AVDictionary** get() { return &m_dictionary; }

private:
    AVDictionary* m_dictionary = nullptr;
};

} // namespace

bool AudioDecoder::canPlay(const char* format, const char* codec) {
    // True when FFmpeg has both the demuxer and the decoder by those names. The whitelist is not
    // consulted here.
    return av_find_input_format(format) && avcodec_find_decoder_by_name(codec);
}

AudioDecoder::AudioDecoder(std::function<bool()> interrupted, int networkTimeoutMs)
    : m_interrupted(std::move(interrupted)), m_networkTimeoutMs(networkTimeoutMs),
      m_packet(av_packet_alloc()), m_frame(av_frame_alloc()) {
    FfmpegLog::install();
}

AudioDecoder::~AudioDecoder() = default;

int AudioDecoder::interruptCallback(void* opaque) {
    // A nonzero result makes FFmpeg abort the blocking call.
    return static_cast<AudioDecoder*>(opaque)->interruption() != Interruption::None;
}

// The first reason found ends the step; FFmpeg asks again and again until it has unwound.
AudioDecoder::Interruption AudioDecoder::interruption() {
    if (m_interruption != Interruption::None) {
        return m_interruption;
    }
    // Reasons are checked in order: the caller's wish, then supersession (only for network clips),
    // then the deadline. The first one found stays latched until beginStep or place clears it.
    if (m_interrupted && m_interrupted()) {
        m_interruption = Interruption::Unwanted;
    } else if (isNetworkClip() && m_superseded && m_superseded()) {
        m_interruption = Interruption::Superseded;
    } else if (serverSilentTooLong()) {
        m_interruption = Interruption::TimedOut;
    }
    return m_interruption;
}

// A step may need several answers of the server (a seek asks for a range or more); every byte
// that arrives renews the deadline, so that only a server that stays silent ends the step.
bool AudioDecoder::serverSilentTooLong() {
    // The AVIO context's running byte count, or 0 before an input is open.
    const qint64 received = m_format && m_format->pb ? m_format->pb->bytes_read : 0;
    if (received != m_bytesReceived) {
        m_bytesReceived = received;
        armDeadline();
    }
    // armDeadline arms the deadline only for network clips.
    return m_deadline.hasExpired();
}

bool AudioDecoder::fail(int code, const QString& text) {
    m_errorCode = code;
    m_errorText = text;
    return false;
}

bool AudioDecoder::failStep(const char* action, int code) {
    const QString what = QStringLiteral("%1 %2: ").arg(QLatin1String(action), m_location.text());
    // A timeout flagged by the callback and one reported by FFmpeg both become ETIMEDOUT with the
    // same text.
    if (m_interruption == Interruption::TimedOut || code == AVERROR(ETIMEDOUT)) {
        return fail(AVERROR(ETIMEDOUT), what + QStringLiteral("the server did not answer in time"));
    }
    return fail(code, what + ffmpegErrorText(code));
}

void AudioDecoder::beginStep() {
    m_interruption = Interruption::None;
    // The byte count before this step, so only bytes arriving during the step renew the deadline.
    m_bytesReceived = m_format && m_format->pb ? m_format->pb->bytes_read : 0;
    armDeadline();
}

void AudioDecoder::armDeadline() {
    if (isNetworkClip()) {
        m_deadline.setRemainingTime(m_networkTimeoutMs);
    }
}

bool AudioDecoder::open(const MediaLocation& location) {
    m_location = location;
    // These come from the constructor, whose allocations may have failed.
    if (!m_packet || !m_frame) {
        return fail(AVERROR(ENOMEM), QStringLiteral("Out of memory"));
    }
    if (location.kind() == MediaLocation::Kind::Refused) {
        return fail(AVERROR(EPERM),
                    QStringLiteral("Refused media location \"%1\"").arg(location.text()));
    }
    if (!openContainer() || !openDecoder() || !createResampler()) {
        return false;
    }
    const bool local = location.kind() == MediaLocation::Kind::LocalFile;
    // Scanning reads the clip to its end, so it must be rewound before decoding.
    if (m_duration <= 0.0 && local) {
        m_duration = scanDuration();
        if (!rewind()) {
            return false;
        }
    }
    return true;
}

bool AudioDecoder::openContainer() {
    m_format.reset(avformat_alloc_context());
    if (!m_format) {
        return fail(AVERROR(ENOMEM), QStringLiteral("Out of memory"));
    }
    m_format->interrupt_callback.callback = &AudioDecoder::interruptCallback;
    m_format->interrupt_callback.opaque = this;
    // The whitelists limit which demuxers, codecs and protocols FFmpeg may use. They are copied
    // with av_strdup because the context keeps them.
    m_format->format_whitelist = av_strdup(m_location.formatWhitelist().constData());
    m_format->codec_whitelist = av_strdup(kCodecWhitelist);
    m_format->protocol_whitelist = av_strdup(m_location.protocolWhitelist().constData());

    Options options;
    if (m_location.kind() == MediaLocation::Kind::Network) {
        // Milliseconds become microseconds; 10000 ms gives "10000000".
        const QByteArray timeoutUs = QByteArray::number(qint64(m_networkTimeoutMs) * 1000);
        options.set("tls_verify", "1");
        options.set("ca_file", kCaBundle);
        options.set("rw_timeout", timeoutUs.constData());
        options.set("timeout", timeoutUs.constData());
    }
    // Each blocking call starts a new step: the latched interruption is cleared and the deadline
    // rearmed.
    beginStep();
    // A context that fails to open is freed by FFmpeg, which leaves the pointer null.
    AVFormatContext* context = m_format.release();
    const int opened =
        avformat_open_input(&context, m_location.ffmpegUrl().constData(), nullptr, options.get());
    // This takes back either the opened context or null.
    m_format.reset(context);
    if (opened < 0) {
        return failStep("Cannot open", opened);
    }
    beginStep();
    const int found = avformat_find_stream_info(m_format.get(), nullptr);
    if (found < 0) {
        return failStep("Cannot read", found);
    }
    // A negative result is an FFmpeg error code and is passed on to fail.
    m_streamIndex = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m_streamIndex < 0) {
        return fail(m_streamIndex, QStringLiteral("No audio stream in %1").arg(m_location.text()));
    }
    const AVStream* stream = m_format->streams[m_streamIndex];
    // The container gives its duration in AV_TIME_BASE units (90000000 → 90 s), and a stream in
    // its time base (441000 at 1/44100 → 10 s).
    if (m_format->duration > 0) {
        m_duration = double(m_format->duration) / AV_TIME_BASE;
    } else if (stream->duration > 0) {
        m_duration = double(stream->duration) * av_q2d(stream->time_base);
    }
    // Timestamps are used for seeking only when a duration is known.
    m_timestampsReliable = m_duration > 0.0;
    return true;
}

bool AudioDecoder::openDecoder() {
    const AVCodecParameters* parameters = m_format->streams[m_streamIndex]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec || !codecAllowed(codec->name)) {
        return fail(AVERROR_DECODER_NOT_FOUND,
                    QStringLiteral("No decoder for the audio of %1").arg(m_location.text()));
    }
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec) {
        return fail(AVERROR(ENOMEM), QStringLiteral("Out of memory"));
    }
    int result = avcodec_parameters_to_context(m_codec.get(), parameters);
    if (result >= 0) {
        result = avcodec_open2(m_codec.get(), codec, nullptr);
    }
    if (result < 0) {
        return fail(result, QStringLiteral("Cannot decode the audio of %1: %2")
                                .arg(m_location.text(), ffmpegErrorText(result)));
    }
    const int inputRate = m_codec->sample_rate;
    // For example, 22050 Hz is kept, while 4000 Hz becomes 48000 Hz.
    m_outRate = inputRate >= kMinOutputRate && inputRate <= kMaxOutputRate ? inputRate
                                                                           : kFallbackOutputRate;
    // Mono stays 1, six channels become 2, and a count of 0 becomes 1.
    m_outChannels = std::clamp(m_codec->ch_layout.nb_channels, 1, 2);
    return true;
}

bool AudioDecoder::createResampler() {
    return createResampler(m_codec->ch_layout, m_codec->sample_fmt, m_codec->sample_rate);
}

bool AudioDecoder::createResampler(const AVChannelLayout& inLayout, int inFormat, int inRate) {
    m_resampler.reset();
    if (inRate <= 0 || inLayout.nb_channels <= 0) {
        return fail(AVERROR_INVALIDDATA,
                    QStringLiteral("Unusable audio format in %1").arg(m_location.text()));
    }
    AVChannelLayout outLayout;
    // The default layout for 1 or 2 channels: mono or stereo.
    av_channel_layout_default(&outLayout, m_outChannels);
    // This FFmpeg takes the input layout by a non-const pointer but only reads it.
    SwrContext* resampler = nullptr;
    int result = swr_alloc_set_opts2(&resampler, &outLayout, AV_SAMPLE_FMT_S16, m_outRate,
                                     const_cast<AVChannelLayout*>(&inLayout),
                                     AVSampleFormat(inFormat), inRate, 0, nullptr);
    // Taken into ownership before the result is checked, so a context allocated before an error is
    // still freed.
    m_resampler.reset(resampler);
    av_channel_layout_uninit(&outLayout);
    if (result >= 0) {
        result = swr_init(m_resampler.get());
    }
    if (result < 0) {
        return fail(result, QStringLiteral("Cannot convert the audio of %1: %2")
                                .arg(m_location.text(), ffmpegErrorText(result)));
    }
    return true;
}

// A stream may change its sample rate, sample format or channels from one frame to the next.
bool AudioDecoder::resamplerTakes(const AVFrame* frame) const {
    int64_t rate = 0;
    AVSampleFormat format = AV_SAMPLE_FMT_NONE;
    AVChannelLayout layout{};
    // Any setting that cannot be read counts as a mismatch, so a new resampler is built.
    const bool read = m_resampler &&
                      av_opt_get_int(m_resampler.get(), "in_sample_rate", 0, &rate) >= 0 &&
                      av_opt_get_sample_fmt(m_resampler.get(), "in_sample_fmt", 0, &format) >= 0 &&
                      av_opt_get_chlayout(m_resampler.get(), "in_chlayout", 0, &layout) >= 0;
    const bool same = read && rate == frame->sample_rate && format == frame->format &&
                      av_channel_layout_compare(&layout, &frame->ch_layout) == 0;
    // Reading the layout may allocate it, so it is released here.
    av_channel_layout_uninit(&layout);
    return same;
}

bool AudioDecoder::setOutputFormat(int sampleRate, int channelCount) {
    if (sampleRate < kMinOutputRate || sampleRate > kMaxOutputRate || channelCount < 1 ||
        channelCount > 2) {
        return false;
    }
    // On failure, the previous format is restored and its resampler rebuilt; the result of that
    // rebuild is ignored.
    const int oldRate = m_outRate;
    const int oldChannels = m_outChannels;
    m_outRate = sampleRate;
    m_outChannels = channelCount;
    if (createResampler()) {
        return true;
    }
    m_outRate = oldRate;
    m_outChannels = oldChannels;
    createResampler();
    return false;
}

double AudioDecoder::scanDuration() {
    const AVStream* stream = m_format->streams[m_streamIndex];
    const double timeBase = av_q2d(stream->time_base);
    double summed = 0.0;
    double lastEnd = 0.0;
    // Every packet to the end is read, and the larger of the summed durations and the latest end
    // time wins. For example, 0.02 s packets whose last pts is 9.98 s give a last end of 10.0 s.
    while (av_read_frame(m_format.get(), m_packet.get()) >= 0) {
        if (m_packet->stream_index == m_streamIndex && m_packet->duration > 0) {
            summed += double(m_packet->duration) * timeBase;
            if (m_packet->pts != AV_NOPTS_VALUE) {
                lastEnd = std::max(lastEnd, double(m_packet->pts + m_packet->duration) * timeBase);
            }
        }
        // Packets of every stream are released, not only the audio's.
        av_packet_unref(m_packet.get());
    }
    return std::max(summed, lastEnd);
}

bool AudioDecoder::rewind() {
    // A clip that is no longer wanted is not opened again: its file may be gone already.
    if (m_interrupted && m_interrupted()) {
        return fail(AVERROR_EXIT,
                    QStringLiteral("Rewinding %1 was interrupted").arg(m_location.text()));
    }
    // The clock restarts at 0, because reading starts again at the clip's start.
    avcodec_flush_buffers(m_codec.get());
    m_draining = false;
    m_drained = false;
    m_nextTime = 0.0;
    m_timeKnown = true;
    // The clip is read again from its start: a container without an index does not seek back
    // to it reliably, and a server that does not answer range requests serves only the start.
    m_format.reset();
    // openContainer overwrites m_duration, so the earlier value, possibly a scanned one, is
    // restored after it.
    const double duration = m_duration;
    if (!openContainer()) {
        return false;
    }
    m_duration = duration;
    // After any rewind, a local clip stops seeking by timestamp, and later placements go through
    // rewinding and dropping.
    m_timestampsReliable =
        m_timestampsReliable && m_location.kind() != MediaLocation::Kind::LocalFile;
    // A fresh resampler keeps no samples buffered from the old position.
    return createResampler();
}

bool AudioDecoder::inputSeeks() const {
    return m_format && m_format->pb && (m_format->pb->seekable & AVIO_SEEKABLE_NORMAL) != 0;
}

AudioDecoder::Placement AudioDecoder::seek(double seconds,
                                           const std::function<bool()>& superseded) {
    // The superseded check applies only during this seek and is cleared afterwards, so it never
    // cuts reads short.
    m_superseded = superseded;
    const Placement placement = place(std::max(0.0, seconds));
    m_superseded = nullptr;
    return placement;
}

AudioDecoder::Placement AudioDecoder::place(double seconds) {
    // appendFrame discards the PCM that precedes this time.
    m_dropUntil = seconds;
    m_interruption = Interruption::None;
    // An earlier abandoned placement left the input unusable, so the clip is opened again first.
    if (m_inputLost) {
        if (!rewind()) {
            return abandonPlacement();
        }
        m_inputLost = false;
    }
    if (m_timestampsReliable && inputSeeks()) {
        const AVStream* stream = m_format->streams[m_streamIndex];
        // Seconds become stream ticks; 12.5 s at 1/1000 gives 12500. The backward flag lands at or
        // before the target.
        const auto target = static_cast<int64_t>(seconds / av_q2d(stream->time_base));
        beginStep();
        const int sought =
            av_seek_frame(m_format.get(), m_streamIndex, target, AVSEEK_FLAG_BACKWARD);
        // A search cut short leaves the input wherever it stopped, at an end or an error.
        if (m_interruption != Interruption::None) {
            if (m_interruption != Interruption::Superseded) {
                // Supersession is no error and records no text. Other interruptions fail with the
                // seek's code, or with AVERROR_EXIT when the seek itself succeeded.
                failStep("Cannot seek in", sought < 0 ? sought : AVERROR_EXIT);
            }
            return abandonPlacement();
        }
        if (sought >= 0) {
            avcodec_flush_buffers(m_codec.get());
            m_draining = false;
            m_drained = false;
            // The clock stays unknown until the first audio packet after the seek dates it.
            m_timeKnown = false;
            return createResampler() ? Placement::Placed : Placement::Failed;
        }
    }
    // A stream that cannot seek goes forward by decoding and dropping, and back by reading again
    // from its start.
    if (isNetworkClip() && seconds >= m_nextTime && m_timeKnown && !m_draining) {
        return Placement::Placed;
    }
    return rewind() ? Placement::Placed : abandonPlacement();
}

// The input is left where the wait ended; the next seek opens the clip again.
AudioDecoder::Placement AudioDecoder::abandonPlacement() {
    m_inputLost = true;
    return m_interruption == Interruption::Superseded ? Placement::Superseded : Placement::Failed;
}

AudioDecoder::Status AudioDecoder::read(QByteArray& pcm) {
    // read requires that no abandoned placement is still pending.
    OMBREVIA_ASSERT(!m_inputLost);
    if (m_drained) {
        return Status::End;
    }
    if (m_interrupted && m_interrupted()) {
        fail(AVERROR_EXIT, QStringLiteral("Reading %1 was interrupted").arg(m_location.text()));
        return Status::Failed;
    }
    if (m_draining) {
        return drainDecoder(pcm);
    }
    beginStep();
    const int result = av_read_frame(m_format.get(), m_packet.get());
    // A read cut short may look like the clip's end; it is not.
    if (result == AVERROR_EOF && m_interruption == Interruption::None) {
        // A null packet puts the decoder into draining mode, so it returns what it still holds.
        m_draining = true;
        avcodec_send_packet(m_codec.get(), nullptr);
        return drainDecoder(pcm);
    }
    // This covers every other error, including a read cut short that reported EOF.
    if (result < 0) {
        failStep("Cannot read", result);
        return Status::Failed;
    }
    if (m_packet->stream_index == m_streamIndex) {
        // Decoders may hold packets back, and the frames they return then carry a later
        // packet's time; the first packet after a seek dates the PCM that follows.
        if (!m_timeKnown && m_packet->pts != AV_NOPTS_VALUE) {
            m_nextTime =
                double(m_packet->pts) * av_q2d(m_format->streams[m_streamIndex]->time_base);
            m_timeKnown = true;
        }
        // A packet the decoder rejects is skipped, and reading goes on.
        if (avcodec_send_packet(m_codec.get(), m_packet.get()) < 0) {
            qDebug("WARNING: skipped an undecodable audio packet");
        }
    }
    av_packet_unref(m_packet.get());
    // Data may carry no PCM, when the decoder holds packets back.
    return receiveFrames(pcm) ? Status::Data : Status::Failed;
}

AudioDecoder::Status AudioDecoder::drainDecoder(QByteArray& pcm) {
    if (!receiveFrames(pcm)) {
        return Status::Failed;
    }
    // Samples still buffered in the resampler are flushed by converting with no input.
    const int outputFrames = swr_get_out_samples(m_resampler.get(), 0);
    if (outputFrames > 0) {
        QByteArray tail(outputFrames * bytesPerFrame(), Qt::Uninitialized);
        auto* out = reinterpret_cast<uint8_t*>(tail.data());
        const int converted = swr_convert(m_resampler.get(), &out, outputFrames, nullptr, 0);
        if (converted > 0) {
            tail.truncate(converted * bytesPerFrame());
            const double start = m_nextTime;
            m_nextTime += double(converted) / m_outRate;
            // The tail is kept whole or dropped whole, depending on whether it starts at or after
            // the drop point.
            if (start >= m_dropUntil) {
                pcm.append(tail);
            }
        }
    }
    // Later reads report End until a placement clears this.
    m_drained = true;
    return Status::End;
}

bool AudioDecoder::receiveFrames(QByteArray& pcm) {
    while (avcodec_receive_frame(m_codec.get(), m_frame.get()) >= 0) {
        const bool converted = appendFrame(m_frame.get(), pcm);
        av_frame_unref(m_frame.get());
        if (!converted) {
            return false;
        }
    }
    return true;
}

bool AudioDecoder::appendFrame(const AVFrame* frame, QByteArray& pcm) {
    // The resampler is rebuilt when the frame's format differs from its input.
    if (!resamplerTakes(frame) &&
        !createResampler(frame->ch_layout, frame->format, frame->sample_rate)) {
        return false;
    }
    if (!m_timeKnown) {
        // When no packet dated the output, the first sample is taken to be at the seek target.
        m_nextTime = m_dropUntil;
        m_timeKnown = true;
    }
    // An upper bound on the output, including the samples the resampler has buffered.
    const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
    if (capacity <= 0) {
        return true;
    }
    const qsizetype oldSize = pcm.size();
    // The buffer grows by the full capacity; the unused and dropped part is cut off below.
    pcm.resize(oldSize + qsizetype(capacity) * bytesPerFrame());
    auto* out = reinterpret_cast<uint8_t*>(pcm.data() + oldSize);
    const int converted =
        swr_convert(m_resampler.get(), &out, capacity,
                    const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
    // A conversion error counts as no output, and the frame still counts as handled.
    const int produced = std::max(converted, 0);
    const double start = m_nextTime;
    m_nextTime += double(produced) / m_outRate;

    // Counted in double: the stretch to drop may hold more frames than an int counts.
    int dropped = 0;
    if (m_dropUntil > start) {
        // For example, at 48000 Hz, with start 9.99 s and the drop point at 10.0 s, 480 frames are
        // dropped; of 1024 produced, 544 are kept.
        dropped = int(std::min<double>(produced, std::round((m_dropUntil - start) * m_outRate)));
    }
    if (m_nextTime >= m_dropUntil) {
        // Once the drop point is reached, -1 turns dropping off.
        m_dropUntil = -1.0;
    }
    const qsizetype kept = qsizetype(produced - dropped) * bytesPerFrame();
    // The kept frames are moved down to oldSize, and the buffer is cut to the end of them.
    std::memmove(pcm.data() + oldSize, pcm.data() + oldSize + dropped * bytesPerFrame(),
                 static_cast<size_t>(kept));
    pcm.truncate(oldSize + kept);
    return true;
}
