// Measures the silence a seek or a switch of clips during playback leaves on a sound device, from
// a recording of the device's monitor: every seek from one point of a tone to another leaves a
// silence between the two sounds, whose length the recording shows to 10 ms.
// Usage: tests/support/run-with-null-sink.sh build/bench/bench_seek_silence
//
// The audio engine alone, first with a new engine for each seek (baseline: the stream is
// destroyed before the next one exists, as every seek and switch did before), then seeking as the
// player does (pause, seek and play back to back), then switching clips as the controls do (pause,
// close, open the other clip, seek and play); then the player on a recording of a Windows Media
// clip and a RealMedia clip, seeking inside each clip and then from one clip into the other.
// parec asks for no latency, so that the sink's latency is the players' own, as it is for a
// listener.
#include "audio/AudioEngine.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/ArchiveViewer.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"

#include "EventLoopWait.h"
#include "MonitorCapture.h"
#include "ToneClipRecording.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Both clips 300 s, the second from 600 s, the end at 1200 s.
const ToneClipRecording kRecording;
const double kSwitchSeconds = kRecording.switchSeconds;
constexpr int kSeeks = 6;
constexpr int kPlayedBetweenSeeksMs = 2500;
constexpr double kBarSeconds = 0.5;

double target(double clipStart, int seek) {
    return clipStart + 20.0 + seek * 37.0;
}

// Prints the silences the seeks left and returns their median; -1 when a seek left none
// that the recording shows.
double report(const char* what, const std::vector<double>& silences) {
    std::printf("%s: %zu silences:", what, silences.size());
    for (const double silence : silences) {
        std::printf(" %.2f", silence);
    }
    std::vector<double> sorted = silences;
    std::sort(sorted.begin(), sorted.end());
    const double median = sorted.empty() ? -1.0 : sorted[sorted.size() / 2];
    std::printf(" s; median %.2f s, longest %.2f s\n", median,
                sorted.empty() ? -1.0 : sorted.back());
    return median;
}

// Seeks the engine kSeeks times during playback of the Windows Media clip, each seek given by
// seekTo, which may replace the engine.
std::vector<double>
seekTheEngine(const QString& clip, MonitorCapture& capture,
              const std::function<void(std::unique_ptr<AudioEngine>&, int, double)>& seekTo) {
    auto engine = std::make_unique<AudioEngine>();
    engine->open(clip);
    engine->play();
    waitUntil([] { return false; }, kPlayedBetweenSeeksMs);
    const qint64 from = capture.take();
    for (int seek = 0; seek < kSeeks; ++seek) {
        seekTo(engine, seek, target(0.0, seek));
        waitUntil([] { return false; }, kPlayedBetweenSeeksMs);
    }
    engine.reset();
    // The sink plays what it has taken; the recording follows in pieces.
    waitUntil([] { return false; }, 3000);
    capture.take();
    return capture.silencesBetweenSounds(from);
}

// Plays the recording and seeks kSeeks times in each clip, then kSeeks times from one clip into
// the other, one seek every kPlayedBetweenSeeksMs of playback, then closes the window.
class SeekingListener : public QObject {
public:
    explicit SeekingListener(MonitorCapture& capture) : m_capture(capture) {
        connect(&m_poll, &QTimer::timeout, this, &SeekingListener::act);
        m_poll.start(10);
    }

    qint64 from() const { return m_from; }
    qint64 switchesFrom() const { return m_switchesFrom; }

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
        if (!m_sinceSeek.isValid()) {
            player->goToPosition(target(0.0, 0) - 5.0);
            m_sinceSeek.start();
            return;
        }
        if (m_sinceSeek.elapsed() < kPlayedBetweenSeeksMs) {
            return;
        }
        if (m_from < 0) {
            m_from = m_capture.take();
        }
        if (m_seeks == 2 * kSeeks) {
            m_switchesFrom = m_capture.take();
        }
        if (m_seeks == 3 * kSeeks) {
            m_poll.stop();
            window->close();
            return;
        }
        player->goToPosition(target(clipStart(), m_seeks % kSeeks));
        ++m_seeks;
        m_sinceSeek.start();
    }

    // Seeks inside the first clip, then inside the second (the first of them switches clips), then
    // into the first clip and the second by turns.
    double clipStart() const {
        if (m_seeks < 2 * kSeeks) {
            return m_seeks < kSeeks ? 0.0 : kSwitchSeconds;
        }
        return m_seeks % 2 == 0 ? 0.0 : kSwitchSeconds;
    }

    MonitorCapture& m_capture;
    QTimer m_poll;
    QElapsedTimer m_sinceSeek;
    qint64 m_from = -1;
    qint64 m_switchesFrom = -1;
    int m_seeks = 0;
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
    const QString windowsMedia = QDir(dir.path()).filePath("clip.wma");
    const QString realMedia = QDir(dir.path()).filePath("clip.rm");
    const QString recording = QDir(dir.path()).filePath("seeks.vrk");
    if (!kRecording.writeClips(windowsMedia, realMedia) ||
        !kRecording.writeRecording(windowsMedia, realMedia, recording)) {
        return 2;
    }
    MonitorCapture capture;
    if (!capture.start(sink, 0)) {
        return 2;
    }
    const double baseline =
        report("engine, a new engine for each seek (baseline)",
               seekTheEngine(windowsMedia, capture,
                             [&](std::unique_ptr<AudioEngine>& engine, int, double seconds) {
                                 engine.reset();
                                 engine = std::make_unique<AudioEngine>();
                                 engine->open(windowsMedia);
                                 engine->seek(seconds);
                                 engine->play();
                             }));
    const double seeking =
        report("engine, pause, seek and play",
               seekTheEngine(windowsMedia, capture,
                             [](std::unique_ptr<AudioEngine>& engine, int, double seconds) {
                                 engine->pause();
                                 engine->seek(seconds);
                                 engine->play();
                             }));
    const double switching =
        report("engine, pause, close, open the other clip, seek and play",
               seekTheEngine(windowsMedia, capture,
                             [&](std::unique_ptr<AudioEngine>& engine, int seek, double seconds) {
                                 engine->pause();
                                 engine->close();
                                 engine->open(seek % 2 == 0 ? realMedia : windowsMedia);
                                 engine->seek(seconds);
                                 engine->play();
                             }));
    TerminationSignals terminationSignals;
    SeekingListener listener(capture);
    ombreviaMain(app, {QStringLiteral("ombrevia"), recording}, terminationSignals);
    waitUntil([] { return false; }, 3000);
    capture.stop();
    const double playerSeeking =
        report("player, seeks inside both clips",
               capture.silencesBetweenSounds(listener.from(), listener.switchesFrom()));
    const double playerSwitching = report("player, seeks from one clip into the other",
                                          capture.silencesBetweenSounds(listener.switchesFrom()));
    std::printf("against the baseline: engine seeking %.2fx, switching %.2fx; player seeking "
                "%.2fx, switching %.2fx\n",
                seeking / baseline, switching / baseline, playerSeeking / baseline,
                playerSwitching / baseline);
    const bool met = playerSeeking >= 0.0 && playerSeeking <= kBarSeconds &&
                     playerSwitching >= 0.0 && playerSwitching <= kBarSeconds;
    std::printf("bar: the player's median silence within %.1f s, seeking and switching: %s\n",
                kBarSeconds, met ? "met" : "missed");
    return met ? 0 : 1;
}
