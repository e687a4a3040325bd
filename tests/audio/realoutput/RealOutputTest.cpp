#include "audio/AudioEngine.h"
#include "audio/internal/DeviceOutput.h"

#include "AudioClipMaker.h"
#include "EventLoopWait.h"
#include "MonitorCapture.h"
#include "TempDirGuard.h"

#include <QAudioDevice>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QProcess>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstring>
#include <vector>

#include <sys/types.h>

namespace {

constexpr int kCaptureRate = 22050;
// About half the two seconds of silence an idle sound server takes ahead of a new stream, and far
// above the 0.1 s a seek or a switch of clips leaves (bench_seek_silence measures it).
constexpr double kIdleLeadBoundSeconds = 1.0;

// Waits until the recording, which arrives in pieces, reaches the present, then checks that it
// holds the tone and that no silence between its sounds reaches the bound.
void expectEverySilenceUnder(MonitorCapture& capture, const QElapsedTimer& sinceCaptureStart,
                             double boundSeconds) {
    const qint64 played = sinceCaptureStart.elapsed() * MonitorCapture::kRate / 1000;
    waitUntil([&] { return capture.take() >= played; }, 15000);
    capture.stop();
    EXPECT_TRUE(capture.holdsTone(0)) << "nothing was heard";
    for (const double silence : capture.silencesBetweenSounds(0)) {
        EXPECT_LT(silence, boundSeconds);
    }
}

// Plays a 1 kHz tone on the sound device while capturing the device's monitor, and checks that
// the capture holds the tone. Runs only with the null-sink server that run-with-null-sink.sh
// starts.
TEST(RealOutputTest, AToneReachesTheSoundDevice) {
    const QByteArray sink = qgetenv("OMBREVIA_NULL_SINK");
    if (sink.isEmpty()) {
        GTEST_SKIP() << "no PulseAudio null sink to play into";
    }
    ASSERT_FALSE(QMediaDevices::defaultAudioOutput().isNull());

    TempDirGuard guard;
    const QString clip = QDir(guard.path()).filePath("tone.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(clip, 1.5));

    QProcess capture;
    capture.start(QStringLiteral("parec"),
                  {QStringLiteral("--device=") + QString::fromLatin1(sink) + ".monitor", "--raw",
                   "--format=s16le", "--channels=1", QStringLiteral("--rate=%1").arg(kCaptureRate),
                   "--latency-msec=20"});
    ASSERT_TRUE(capture.waitForStarted(5000));

    AudioEngine engine;
    ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
    QSignalSpy ended(&engine, &AudioEngine::ended);
    engine.play();
    QElapsedTimer clock;
    clock.start();
    while (ended.isEmpty() && clock.elapsed() < 8000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    EXPECT_EQ(ended.count(), 1);
    capture.terminate();
    ASSERT_TRUE(capture.waitForFinished(5000));

    const QByteArray raw = capture.readAllStandardOutput();
    std::vector<qint16> samples(size_t(raw.size()) / 2);
    ASSERT_GT(samples.size(), size_t(kCaptureRate));
    std::memcpy(samples.data(), raw.constData(), samples.size() * 2);

    // The loudest 100 ms window, and the tone's frequency from its zero crossings there.
    const size_t window = kCaptureRate / 10;
    double bestRms = 0.0;
    size_t bestStart = 0;
    for (size_t start = 0; start + window <= samples.size(); start += window / 2) {
        double sum = 0.0;
        for (size_t index = start; index < start + window; ++index) {
            sum += double(samples[index]) * samples[index];
        }
        const double rms = std::sqrt(sum / window);
        if (rms > bestRms) {
            bestRms = rms;
            bestStart = start;
        }
    }
    int crossings = 0;
    for (size_t index = bestStart + 1; index < bestStart + window; ++index) {
        crossings += (samples[index - 1] < 0) != (samples[index] < 0);
    }
    EXPECT_GT(bestRms, 1000.0);
    EXPECT_NEAR(crossings / 2.0 * 10.0, 1000.0, 100.0);
}

// Switching clips and seeking across them on a real sink, as a listener does: each switch
// closes a playing sink, and the open, seek and play given right after it must all take
// effect. A paused clip stays at its target; a played one moves on from it.
TEST(RealOutputTest, EverySwitchOfClipAndSeekOnASinkTakesEffect) {
    if (qEnvironmentVariableIsEmpty("OMBREVIA_NULL_SINK")) {
        GTEST_SKIP() << "no PulseAudio null sink to play into";
    }
    TempDirGuard guard;
    const QStringList clips{QDir(guard.path()).filePath("tone.wma"),
                            QDir(guard.path()).filePath("tone.rm")};
    ASSERT_TRUE(AudioClipMaker::toneWma(clips[0], 30.0));
    ASSERT_TRUE(AudioClipMaker::make(clips[1], "sine=frequency=1000:sample_rate=8000:duration=30",
                                     "real_144", "rm", 8000));
    constexpr int kSwitches = 16;
    constexpr double kMovedOn = 0.2;
    AudioEngine engine;
    ASSERT_EQ(engine.open(clips[0]), AudioEngine::OpenResult::Opened);
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return engine.position() > kMovedOn; }, 10000));
    for (int step = 0; step < kSwitches; ++step) {
        const double target = 2.0 + (step * 7) % 20;
        const bool paused = step % 3 == 2;
        ASSERT_EQ(engine.open(clips[step % 2]), AudioEngine::OpenResult::Opened) << step;
        engine.seek(target);
        if (paused) {
            engine.pause();
            EXPECT_FALSE(waitUntil([&] { return engine.position() != target; }, 300))
                << "paused, step " << step << ": the position moved to " << engine.position();
        }
        engine.play();
        EXPECT_TRUE(waitUntil([&] { return engine.position() > target + kMovedOn; }, 10000))
            << "step " << step << ": the position stays at " << engine.position()
            << " after a seek to " << target;
        EXPECT_LT(engine.position(), target + 10.0) << step;
    }
}

// A pause is never a stall: a pause longer than the device's stall bound, given before the new
// stream has played anything (as when play and pause run back to back after a slow open), ends
// with the clip heard on the device, not on the silent clock. A clip played first makes the
// paused streams later ones, as in a session; whether the device sees progress at once after
// a resume is a race, so the pause is tried twice.
TEST(RealOutputTest, AResumeAfterAPauseLongerThanTheStallBoundIsHeard) {
    const QByteArray sink = qgetenv("OMBREVIA_NULL_SINK");
    if (sink.isEmpty()) {
        GTEST_SKIP() << "no PulseAudio null sink to play into";
    }
    TempDirGuard guard;
    const QString clip = QDir(guard.path()).filePath("tone.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(clip, 10.0));
    MonitorCapture capture;
    ASSERT_TRUE(capture.start(QString::fromLatin1(sink)));

    AudioEngine engine;
    ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return engine.position() > 0.2; }, 10000));
    for (int trial = 0; trial < 2; ++trial) {
        ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
        engine.play();
        engine.pause();
        waitUntil([] { return false; }, int(DeviceOutput::kStallMs) + 1000);
        const qint64 resumed = capture.take();
        engine.play();
        ASSERT_TRUE(waitUntil([&] { return engine.position() > 1.0; }, 10000));
        capture.take();
        EXPECT_TRUE(capture.holdsTone(resumed)) << "trial " << trial << ": not heard";
    }
}

// A seek during playback, given as the player gives it (pause, seek and play back to back),
// leaves the sound server a stream all along: a server left without one takes its default
// latency of silence ahead (two seconds here), and a stream opened then is heard only after it.
// parec asks for no latency, so that the sink's is the player's. The silences are measured on
// the sound server's clock.
TEST(RealOutputTest, ASeekDuringPlaybackIsHeardWithoutTheIdleServersLead) {
    const QByteArray sink = qgetenv("OMBREVIA_NULL_SINK");
    if (sink.isEmpty()) {
        GTEST_SKIP() << "no PulseAudio null sink to play into";
    }
    constexpr int kSeeks = 3;
    TempDirGuard guard;
    const QString clip = QDir(guard.path()).filePath("tone.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(clip, 30.0));
    MonitorCapture capture;
    ASSERT_TRUE(capture.start(QString::fromLatin1(sink), 0));
    QElapsedTimer sinceCaptureStart;
    sinceCaptureStart.start();

    AudioEngine engine;
    ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return engine.position() > 1.0; }, 10000));
    for (int seek = 0; seek < kSeeks; ++seek) {
        const double target = 5.0 + seek * 7.0;
        engine.pause();
        engine.seek(target);
        engine.play();
        ASSERT_TRUE(waitUntil([&] { return engine.position() > target + 1.5; }, 10000)) << seek;
    }
    expectEverySilenceUnder(capture, sinceCaptureStart, kIdleLeadBoundSeconds);
}

// A switch of clips during playback, given as the controls give it (the RealMedia control closes
// its clip, then opens the next; the Windows Media control opens it at once), leaves the sound
// server a stream all along, as a seek does: the closed clip's stream is kept, silent, until the
// next clip's has started.
TEST(RealOutputTest, ASwitchOfClipsDuringPlaybackIsHeardWithoutTheIdleServersLead) {
    const QByteArray sink = qgetenv("OMBREVIA_NULL_SINK");
    if (sink.isEmpty()) {
        GTEST_SKIP() << "no PulseAudio null sink to play into";
    }
    constexpr int kSwitches = 4;
    TempDirGuard guard;
    const QStringList clips{QDir(guard.path()).filePath("tone.wma"),
                            QDir(guard.path()).filePath("tone.rm")};
    ASSERT_TRUE(AudioClipMaker::toneWma(clips[0], 30.0));
    ASSERT_TRUE(AudioClipMaker::make(clips[1], "sine=frequency=1000:sample_rate=8000:duration=30",
                                     "real_144", "rm", 8000));
    MonitorCapture capture;
    ASSERT_TRUE(capture.start(QString::fromLatin1(sink), 0));
    QElapsedTimer sinceCaptureStart;
    sinceCaptureStart.start();

    AudioEngine engine;
    ASSERT_EQ(engine.open(clips[0]), AudioEngine::OpenResult::Opened);
    engine.play();
    ASSERT_TRUE(waitUntil([&] { return engine.position() > 1.0; }, 10000));
    for (int step = 0; step < kSwitches; ++step) {
        const double target = 5.0 + step * 5.0;
        engine.pause();
        if (step % 2 == 0) {
            engine.close();
        }
        ASSERT_EQ(engine.open(clips[(step + 1) % 2]), AudioEngine::OpenResult::Opened) << step;
        engine.seek(target);
        engine.play();
        ASSERT_TRUE(waitUntil([&] { return engine.position() > target + 1.5; }, 10000)) << step;
    }
    expectEverySilenceUnder(capture, sinceCaptureStart, kIdleLeadBoundSeconds);
}

// Runs last: it ends the sound server in mid-play. Playback goes on on the silent clock, with
// the same positions and the same end.
TEST(RealOutputTest, ALostDeviceHandsOverToTheSilentClock) {
    const qint64 serverPid = qEnvironmentVariable("OMBREVIA_PULSE_PID").toLongLong();
    if (serverPid <= 0) {
        GTEST_SKIP() << "no PulseAudio server of our own to end";
    }
    TempDirGuard guard;
    const QString clip = QDir(guard.path()).filePath("tone.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(clip, 2.0));

    AudioEngine engine;
    ASSERT_EQ(engine.open(clip), AudioEngine::OpenResult::Opened);
    QSignalSpy ended(&engine, &AudioEngine::ended);
    engine.play();
    std::vector<double> positions;
    QElapsedTimer clock;
    clock.start();
    bool serverEnded = false;
    while (ended.isEmpty() && clock.elapsed() < 8000) {
        positions.push_back(engine.position());
        if (!serverEnded && positions.back() > 0.6) {
            ASSERT_EQ(::kill(pid_t(serverPid), SIGKILL), 0);
            serverEnded = true;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(10);
    }
    EXPECT_TRUE(serverEnded);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_DOUBLE_EQ(engine.position(), engine.duration());
}

} // namespace
