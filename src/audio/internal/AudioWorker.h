#pragma once

#include "archive/CommandQueue.h"
#include "audio/AudioDecoder.h"
#include "audio/internal/AudioOutput.h"
#include "audio/internal/RingBuffer.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>

class PlaybackPosition;

// The audio thread's side of AudioEngine: it decodes ahead into a ring buffer and feeds the
// output, which is the sound device or, without one, the silent clock. It reports the position
// through PlaybackPosition and the end and failures through its signals. Commands reach it
// through post(), the one member any thread may call; they run one after another, never inside
// one another nor inside a tick, whatever the output does meanwhile. Every other member runs on
// the audio thread; each entry point asserts it.
class AudioWorker : public QObject {
    Q_OBJECT
public:
    explicit AudioWorker(PlaybackPosition& position);
    ~AudioWorker() override;

    // Queues a command (a call of the members below) to run on the audio thread after those
    // queued before it.
    void post(std::function<void()> command);

    // Takes over a clip opened elsewhere, paused at its start.
    void load(quint64 clip, std::shared_ptr<AudioDecoder> decoder, const QAudioDevice& device);
    // Opens a network clip here, then as load().
    void openNetwork(quint64 clip, std::shared_ptr<AudioDecoder> decoder,
                     const MediaLocation& location, const QAudioDevice& device);
    // Drops the clip; positions from now on belong to the serial given. Its output is kept,
    // silent, until the next clip's has started.
    void close(quint64 serial);
    // Places the clip at seconds for the position serial given; keeps playing or not. A network
    // clip's seek, told by networkSeek(), gives way to the next repositioning (a later serial)
    // while it waits for the server.
    void seek(quint64 serial, double seconds);
    void play();
    void pause();
    void stop(quint64 serial, double seconds);
    void setVolume(double volume);
    // Releases the output and the clip before the thread ends.
    void shutdown();

signals:
    void opened(quint64 clip, double duration);
    void failed(quint64 clip, int code, const QString& text);
    void ended(quint64 serial);
    // A seek in a network clip for the serial begins, or has ended.
    void networkSeek(quint64 serial, bool underWay);

private:
    void releaseClip();
    // False when the clip was not placed: it failed, or the seek gave way to a later one.
    bool placeDecoder(quint64 serial, double seconds);
    void tick();
    bool fillRing();
    void startOutput();
    void retireOutput();
    void releaseOutputs();
    void switchToSilentOutput();
    void reportPosition();
    void finish();
    // Takes the text by value: releasing the clip destroys the decoder that may own it.
    void fail(int code, QString text);
    void negotiateFormat(const QAudioDevice& device);
    double clampToDuration(double seconds) const;

    PlaybackPosition& m_position;
    CommandQueue m_commands{*this};
    QTimer m_timer;
    quint64 m_clip = 0;
    quint64 m_serial = 0;
    std::shared_ptr<AudioDecoder> m_decoder;
    QAudioDevice m_device;
    QAudioFormat m_format;
    RingBuffer m_ring{1};
    QByteArray m_pcm;
    std::unique_ptr<AudioOutput> m_output;
    // The output a seek or a change of clip replaced, silent and kept until the next one has
    // started (or a failure or the shutdown), so that the sound server is never left without a
    // stream in between: an idle server takes seconds of silence ahead, and a stream opened then
    // is heard only after them.
    std::unique_ptr<AudioOutput> m_retired;
    double m_base = 0.0;
    double m_volume = 1.0;
    bool m_playing = false;
    bool m_decodedAll = false;
    // A seek gave way to a later one: nothing plays until that one has placed the clip.
    bool m_awaitingPlacement = false;
};
