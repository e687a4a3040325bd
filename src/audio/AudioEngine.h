#pragma once

#include "audio/PlaybackPosition.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

class AudioDecoder;
class AudioWorker;

// Plays one clip at a time for a media control: FFmpeg demuxes and decodes it, and an audio
// thread plays it on the default sound device or, when there is none or it fails, on a silent
// clock with the same positions and the same end.
//
// Used from the GUI thread. A local clip opens at once; a network clip opens on the audio
// thread and reports opened() or failed(). Commands given meanwhile apply once it is open. The
// position is what has been played, live and never decreasing between two seeks. Destroying
// the engine aborts any network transfer and returns promptly. A seek that waits for a network
// clip's server longer than a moment is told by buffering(true), then buffering(false); a later
// seek, stop or clip supersedes it.
class AudioEngine : public QObject {
    Q_OBJECT
public:
    enum class OpenResult { Opened, Pending, Failed };

    // Whether this FFmpeg can demux the container format and decode the codec, both by name.
    static bool canPlay(const char* format, const char* codec);

    explicit AudioEngine(QObject* parent = nullptr);
    // Blocking network steps of a clip are bounded by networkTimeoutMs instead of the decoder
    // default; tests lengthen it.
    AudioEngine(QObject* parent, int networkTimeoutMs);
    ~AudioEngine() override;

    // Closes the current clip without any signal for it and opens another, stopped at 0.
    OpenResult open(const QString& location);
    void close();
    bool isOpen() const { return m_open; }

    // Seconds; 0 while unknown.
    double duration() const { return m_duration; }
    double position() const { return m_position.seconds(); }
    void play();
    void pause();
    // Halts playback and keeps the position.
    void stop();
    // Places the next sound exactly at seconds, in every state.
    void seek(double seconds);
    // Linear, 0 to 1.
    void setVolume(double volume);
    void setMuted(bool muted);

    int errorCode() const { return m_errorCode; }
    const QString& errorText() const { return m_errorText; }

signals:
    void opened();
    void failed(int code, const QString& text);
    void ended();
    void buffering(bool waiting);

private:
    void onOpened(quint64 clip, double duration);
    void onFailed(quint64 clip, int code, const QString& text);
    void onEnded(quint64 serial);
    void onNetworkSeek(quint64 serial, bool underWay);
    void showBuffering(bool shown);
    std::shared_ptr<AudioDecoder> newDecoder(quint64 clip);
    void applyVolume();
    template <typename Command> void post(Command command);

    // The worker reports into the position and its decoders read the clip number and the
    // shutdown flag, so these outlive it.
    PlaybackPosition m_position;
    std::atomic<quint64> m_clip{0};
    std::atomic<bool> m_shuttingDown{false};
    const int m_networkTimeoutMs;
    QThread m_thread;
    std::unique_ptr<AudioWorker> m_worker;
    bool m_open = false;
    double m_duration = 0.0;
    double m_volume = 1.0;
    bool m_muted = false;
    // A seek's wait is told once it has lasted this long: a seek served at once would only
    // flicker.
    QTimer m_bufferingDelay;
    bool m_buffering = false;
    int m_errorCode = 0;
    QString m_errorText;
};
