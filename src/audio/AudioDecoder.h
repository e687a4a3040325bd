#pragma once

#include "audio/FfmpegHandles.h"
#include "audio/MediaLocation.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

#include <functional>

struct AVChannelLayout;
struct AVFrame;

// Demuxes and decodes the audio of one clip with FFmpeg and resamples it to interleaved 16-bit
// PCM. Only the ASF and RealMedia containers and the Windows Media and RealAudio decoders (and
// the two common codecs RealMedia also carries) are accepted. Network clips are fetched with the
// certificate checked against the system's CA bundle and every blocking step bounded in time;
// the interrupted callback aborts any blocking step at once.
//
// Not thread-safe: one thread uses it at a time.
class AudioDecoder {
public:
    enum class Status { Data, End, Failed };

    // How long one blocking network step (connecting, reading) may take, unless the decoder is
    // given another limit.
    static constexpr int kNetworkTimeoutMs = 8000;

    // Whether this FFmpeg can demux the container format and decode the codec, both by name.
    static bool canPlay(const char* format, const char* codec);

    explicit AudioDecoder(std::function<bool()> interrupted = {},
                          int networkTimeoutMs = kNetworkTimeoutMs);
    ~AudioDecoder();

    AudioDecoder(const AudioDecoder&) = delete;
    AudioDecoder& operator=(const AudioDecoder&) = delete;

    // Opens the clip; for a local clip also finds its length. False with an error otherwise.
    bool open(const MediaLocation& location);
    int errorCode() const { return m_errorCode; }
    const QString& errorText() const { return m_errorText; }

    // Seconds, from the container or a scan of a local clip's packets; 0 when unknown.
    double duration() const { return m_duration; }
    int sampleRate() const { return m_outRate; }
    int channelCount() const { return m_outChannels; }
    int bytesPerFrame() const { return m_outChannels * 2; }
    // Changes the PCM format of what read() delivers from now on.
    bool setOutputFormat(int sampleRate, int channelCount);

    // Appends the next decoded PCM (possibly none) to pcm. End once everything was delivered.
    Status read(QByteArray& pcm);
    // Places the clip so that the next PCM read starts exactly at seconds.
    bool seek(double seconds);

private:
    static int interruptCallback(void* opaque);

    bool fail(int code, const QString& text);
    bool openContainer();
    bool openDecoder();
    bool createResampler();
    bool createResampler(const AVChannelLayout& inLayout, int inFormat, int inRate);
    bool resamplerTakes(const AVFrame* frame) const;
    double scanDuration();
    // The input can be placed anywhere: a file, or a server that answers range requests.
    bool inputSeeks() const;
    bool rewind();
    Status drainDecoder(QByteArray& pcm);
    bool receiveFrames(QByteArray& pcm);
    bool appendFrame(const AVFrame* frame, QByteArray& pcm);
    void armDeadline();

    std::function<bool()> m_interrupted;
    int m_networkTimeoutMs;
    MediaLocation m_location{QString()};
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    FormatContextHandle m_format;
    CodecContextHandle m_codec;
    ResamplerHandle m_resampler;
    PacketHandle m_packet;
    FrameHandle m_frame;
    int m_streamIndex = -1;
    bool m_timestampsReliable = false;
    bool m_draining = false;
    bool m_drained = false;

    double m_duration = 0.0;
    int m_outRate = 0;
    int m_outChannels = 0;
    double m_nextTime = 0.0;   // clip time of the next PCM frame delivered
    bool m_timeKnown = true;   // false after a seek until the first decoded frame
    double m_dropUntil = -1.0; // PCM before this clip time is dropped

    int m_errorCode = 0;
    QString m_errorText;
};
