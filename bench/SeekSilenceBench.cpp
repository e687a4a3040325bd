// Measures the silence a seek during playback leaves on a sound device, from a recording of the
// device's monitor: the time from the click to the sound at the target, for the audio engine
// alone (the baseline: pause, seek and play given back to back, as the player gives them) and
// for the player on a recording of two clips, a Windows Media one and a RealMedia one.
// Usage: tests/support/run-with-null-sink.sh build/bench/bench_seek_silence
#include "audio/AudioEngine.h"
#include "events/EventType.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/ArchiveViewer.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"

#include "AudioClipMaker.h"
#include "EventLoopWait.h"
#include "EventRecordEncoder.h"
#include "MonitorCapture.h"
#include "RecordingWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Each clip is silent for its first kSilentSeconds, then a 1 kHz tone.
constexpr double kSwitchSeconds = 600.0;
constexpr double kRecordingSeconds = 1200.0;
constexpr double kSilentSeconds = 100.0;
constexpr double kClipSeconds = 300.0;
constexpr int kSeeksPerClip = 6;
constexpr double kBarSeconds = 0.5;
constexpr qint64 kSilenceBeforeClickMs = 2500;

QString silenceThenTone(int rate) {
    return QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=%2,"
                          "volume=enable='lt(t,%3)':volume=0")
        .arg(rate)
        .arg(kClipSeconds)
        .arg(kSilentSeconds);
}

QByteArray readClip(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeRecording(const QString& dir, const QString& path) {
    const QString windowsMedia = dir + "/clip.wma";
    const QString realMedia = dir + "/clip.rm";
    if (!AudioClipMaker::make(windowsMedia, silenceThenTone(22050), "wmav2", "asf", 22050) ||
        !AudioClipMaker::make(realMedia, silenceThenTone(8000), "real_144", "rm", 8000)) {
        return false;
    }
    RecordingWriter writer;
    const QByteArray first = readClip(windowsMedia);
    const QByteArray second = readClip(realMedia);
    const unsigned firstOffset = writer.addMedia(first);
    const unsigned secondOffset = writer.addMedia(second);
    writer.addEvent(0.0, EventType::AUDIO_STREAM,
                    EventRecordEncoder::audioStream(0, quint32(kSwitchSeconds), firstOffset,
                                                    quint32(first.size()), ""));
    for (double time = 60.0; time <= kRecordingSeconds; time += 60.0) {
        if (time == kSwitchSeconds) {
            writer.addEvent(
                kSwitchSeconds, EventType::AUDIO_STREAM,
                EventRecordEncoder::audioStream(1, quint32(kRecordingSeconds - kSwitchSeconds),
                                                secondOffset, quint32(second.size()), ""));
        }
        writer.addEvent(time, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    }
    return writer.writeTo(path);
}

struct Seek {
    double target;
    qint64 clickMs;
    qint64 onset;
    double displayMoved;
};

// Seconds from the click to the tone, placed in the recording once it has run to its end.
double soundAfter(const MonitorCapture& capture, const Seek& seek) {
    return seek.onset < 0
               ? -1.0
               : double(seek.onset - capture.playedAt(seek.clickMs)) / MonitorCapture::kRate;
}

// The engine alone on the Windows Media clip: into its silence, then into its tone.
std::vector<Seek> seekTheEngine(const QString& clip, MonitorCapture& capture) {
    std::vector<Seek> seeks;
    AudioEngine engine;
    engine.open(clip);
    engine.play();
    for (int index = 0; index < kSeeksPerClip; ++index) {
        engine.seek(10.0 + index * 7.0);
        waitUntil([] { return false; }, int(kSilenceBeforeClickMs));
        capture.take();
        const double target = kSilentSeconds + 10.0 + index * 13.0;
        Seek seek{target, capture.elapsedMs(), -1, -1.0};
        const qint64 searchFrom = capture.playedAt(seek.clickMs);
        QElapsedTimer sinceClick;
        sinceClick.start();
        engine.pause();
        engine.seek(target);
        engine.play();
        waitUntil(
            [&] {
                capture.take();
                if (seek.displayMoved < 0 && engine.position() > target + 0.05) {
                    seek.displayMoved = sinceClick.elapsed() / 1000.0;
                }
                seek.onset = capture.toneOnset(searchFrom);
                return seek.onset >= 0 && seek.displayMoved >= 0;
            },
            10000);
        seeks.push_back(seek);
    }
    return seeks;
}

// Prints the seeks and returns the median time to the sound.
double report(const char* what, const MonitorCapture& capture, const std::vector<Seek>& seeks) {
    std::vector<double> sounds;
    for (const Seek& seek : seeks) {
        sounds.push_back(soundAfter(capture, seek));
        std::printf("%s, seek to %.0f s: sound after %.3f s, position moves after %.3f s\n", what,
                    seek.target, sounds.back(), seek.displayMoved);
    }
    std::sort(sounds.begin(), sounds.end());
    const double median = sounds.empty() ? -1.0 : sounds[sounds.size() / 2];
    std::printf("%s: median %.3f s, longest %.3f s\n", what, median,
                sounds.empty() ? -1.0 : sounds.back());
    return median;
}

// Plays the recording and, in each clip, alternately seeks into its silence and, once that has
// played a while, into its tone, timing from the click to the tone in the capture.
class SeekingListener : public QObject {
public:
    explicit SeekingListener(MonitorCapture& capture) : m_capture(capture) {
        for (double clipStart : {0.0, kSwitchSeconds}) {
            for (int seek = 0; seek < kSeeksPerClip; ++seek) {
                m_silences.push_back(clipStart + 10.0 + seek * 7.0);
                m_tones.push_back(clipStart + kSilentSeconds + 10.0 + seek * 13.0);
            }
        }
        connect(&m_poll, &QTimer::timeout, this, &SeekingListener::act);
        m_poll.start(5);
    }

    const std::vector<Seek>& seeks() const { return m_seeks; }

private:
    void act() {
        m_capture.take();
        ArchiveViewer* window = ArchiveViewer::instance();
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        ArchivePlayer* player = window->toolBar()->archivePlayer();
        if (player->playState() != ArchivePlayer::Playing) {
            return;
        }
        if (m_waiting) {
            Seek& seek = m_seeks.back();
            if (seek.displayMoved < 0 && player->position() > seek.target + 0.05) {
                seek.displayMoved = m_sinceClick.elapsed() / 1000.0;
            }
            seek.onset = m_capture.toneOnset(m_searchFrom);
            if ((seek.onset < 0 || seek.displayMoved < 0) && m_sinceClick.elapsed() < 10000) {
                return;
            }
            m_waiting = false;
        }
        const size_t next = m_seeks.size();
        if (next == m_tones.size()) {
            m_poll.stop();
            window->close();
            return;
        }
        if (!m_inSilence) {
            player->goToPosition(m_silences[next]);
            m_inSilence = true;
            m_sinceClick.start();
            return;
        }
        if (m_sinceClick.elapsed() < kSilenceBeforeClickMs) {
            return;
        }
        m_capture.take();
        const qint64 clickMs = m_capture.elapsedMs();
        m_searchFrom = m_capture.playedAt(clickMs);
        m_seeks.push_back({m_tones[next], clickMs, -1, -1.0});
        m_sinceClick.start();
        m_inSilence = false;
        m_waiting = true;
        player->goToPosition(m_tones[next]);
    }

    MonitorCapture& m_capture;
    std::vector<double> m_silences;
    std::vector<double> m_tones;
    std::vector<Seek> m_seeks;
    QTimer m_poll;
    QElapsedTimer m_sinceClick;
    qint64 m_searchFrom = 0;
    bool m_waiting = false;
    bool m_inSilence = false;
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    OmbreviaApplication app(argc, argv);
    const QString sink = qEnvironmentVariable("OMBREVIA_NULL_SINK");
    if (sink.isEmpty()) {
        std::fprintf(stderr, "Run under tests/support/run-with-null-sink.sh\n");
        return 2;
    }
    QFile loadFile(QStringLiteral("/proc/loadavg"));
    loadFile.open(QIODevice::ReadOnly);
    std::printf("cores %d, load %s", QThread::idealThreadCount(), loadFile.readAll().constData());

    QTemporaryDir dir;
    const QString recording = QDir(dir.path()).filePath("seeks.vrk");
    if (!writeRecording(dir.path(), recording)) {
        return 2;
    }
    MonitorCapture capture;
    if (!capture.start(sink)) {
        return 2;
    }
    const std::vector<Seek> engineSeeks =
        seekTheEngine(QDir(dir.path()).filePath("clip.wma"), capture);
    TerminationSignals terminationSignals;
    SeekingListener listener(capture);
    ombreviaMain(app, {QStringLiteral("ombrevia"), recording}, terminationSignals);
    capture.stop();
    const double engine = report("engine alone", capture, engineSeeks);
    const double player = report("player", capture, listener.seeks());
    std::printf("player / engine alone: %.2fx; bar: the player's median within %.1f s: %s\n",
                player / engine, kBarSeconds,
                player >= 0 && player <= kBarSeconds ? "met" : "missed");
    return player >= 0 && player <= kBarSeconds ? 0 : 1;
}
