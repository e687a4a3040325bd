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
// certificate checked against the system's CA bundle, and every blocking step ends once the
// server has sent nothing for the network limit; the interrupted callback aborts any blocking
// step at once.
//
// Not thread-safe: one thread uses it at a time.
class AudioDecoder {
public:
    enum class Status { Data, End, Failed };
    // What a seek did: placed the clip, gave way to a later command while it waited for the
    // server (the clip must be placed again before it is read), or failed.
    enum class Placement { Placed, Superseded, Failed };

    // How long a blocking network step (connecting, reading, seeking) may wait without the
    // server sending anything, unless the decoder is given another limit.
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

    bool isNetworkClip() const { return m_location.kind() == MediaLocation::Kind::Network; }

    // Seconds, from the container or a scan of a local clip's packets; 0 when unknown.
    double duration() const { return m_duration; }
    int sampleRate() const { return m_outRate; }
    int channelCount() const { return m_outChannels; }
    int bytesPerFrame() const { return m_outChannels * 2; }
    // Changes the PCM format of what read() delivers from now on.
    bool setOutputFormat(int sampleRate, int channelCount);

    // Appends the next decoded PCM (possibly none) to pcm. End once everything was delivered.
    Status read(QByteArray& pcm);
    // Places the clip so that the next PCM read starts exactly at seconds. While it waits for a
    // network clip's server, it gives way as soon as superseded answers true.
    Placement seek(double seconds, const std::function<bool()>& superseded = {});

private:
    // Why the blocking step under way was cut short.
    enum class Interruption { None, Unwanted, Superseded, TimedOut };

    static int interruptCallback(void* opaque);
    Interruption interruption();
    bool serverSilentTooLong();

    bool fail(int code, const QString& text);
    // Fails the step with what it was doing: the server's silence when that ended it, FFmpeg's
    // words for code otherwise.
    bool failStep(const char* action, int code);
    bool openContainer();
    bool openDecoder();
    bool createResampler();
    bool createResampler(const AVChannelLayout& inLayout, int inFormat, int inRate);
    bool resamplerTakes(const AVFrame* frame) const;
    double scanDuration();
    // The input can be placed anywhere: a file, or a server that answers range requests.
    bool inputSeeks() const;
    Placement place(double seconds);
    Placement abandonPlacement();
    bool rewind();
    Status drainDecoder(QByteArray& pcm);
    bool receiveFrames(QByteArray& pcm);
    bool appendFrame(const AVFrame* frame, QByteArray& pcm);
    void beginStep();
    void armDeadline();

    std::function<bool()> m_interrupted;
    std::function<bool()> m_superseded;
    int m_networkTimeoutMs;
    MediaLocation m_location{QString()};
    QDeadlineTimer m_deadline{QDeadlineTimer::Forever};
    Interruption m_interruption = Interruption::None;
    qint64 m_bytesReceived = 0;
    // A seek gave way before it placed the input: the next one opens the clip again.
    bool m_inputLost = false;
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
