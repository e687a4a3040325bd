/*
 * Exercises the media control hosted in an AxWidget, driven only through its properties,
 * dynamicCall and the signals it emits. The fixture writes a one-second tone clip into a temporary
 * directory, hosts the control with AutoStart off, and appends the name of every emitted signal to
 * events, so tests can check the exact sequence. The tests cover playing to the end, clamped
 * seeks, ends and errors that a later command makes stale, locations that cannot play, network
 * clips that buffer, volume limits and destroying the host mid-playback.
 */
#include "platform/AxWindowsMediaControl.h"
#include "platform/AxWidget.h"

#include "AudioClipMaker.h"
#include "HttpFileServer.h"
#include "TempDirGuard.h"
#include "WaitWithoutEvents.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iterator>
#include <set>

namespace {

// The control hosted as the player hosts it, with the names of the events it delivered.
class AxWindowsMediaControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        clip = QDir(guard.path()).filePath("tone.wma");
        ASSERT_TRUE(AudioClipMaker::toneWma(clip, 1.0));
        ASSERT_TRUE(host.setControl(QStringLiteral("{22d6f312-b0f6-11d0-94ab-0080c74c7e95}")));
        // With AutoStart off, setting FileName only loads the clip, so tests start with play state
        // 0 and choose when Play() runs.
        host.setProperty("AutoStart", false);
        // Connected before any FileName is set, so events holds every signal the control emits
        // from the first load, Buffering and Error included.
        QObject::connect(&host, &AxWidget::signal,
                         [this](const QString& name, int, void*) { events << name; });
    }

    int count(const char* name) const { return int(events.count(QString::fromLatin1(name))); }
    double position() const { return host.property("CurrentPosition").toDouble(); }
    int playState() const { return host.property("PlayState").toInt(); }

    // Samples the position on each poll until the first EndOfStream arrives or 5 s pass, and
    // returns the samples in poll order. It uses EXPECT rather than ASSERT, so a timeout still
    // returns what was seen.
    std::vector<double> playToEnd() {
        std::vector<double> positions;
        host.dynamicCall("Play()");
        // Play() on a local clip reports state 2 at once, with no buffering state first.
        EXPECT_EQ(playState(), 2);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                positions.push_back(position());
                return count("EndOfStream(int)") > 0;
            },
            5000));
        return positions;
    }

    // Members are destroyed in reverse order, so host (and its control) goes before guard removes
    // the directory that holds the clip.
    TempDirGuard guard;
    QString clip;
    AxWidget host;
    QStringList events;
};

TEST_F(AxWindowsMediaControlTest, PlaysAClipToItsEndOnce) {
    host.setProperty("FileName", clip);
    EXPECT_NEAR(host.property("Duration").toDouble(), 1.0, 0.1);
    EXPECT_EQ(playState(), 0);
    EXPECT_EQ(position(), 0.0);
    EXPECT_EQ(host.property("BufferingProgress").toInt(), 0);

    const std::vector<double> positions = playToEnd();
    // Non-decreasing samples show playback never stepped backwards.
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // The positions this test happened to see rise through the clip rather than jump to its end.
    const double duration = host.property("Duration").toDouble();
    // The set drops repeated samples, so at least two distinct positions strictly between 0 and
    // the duration must have been seen.
    std::set<double> inside;
    std::copy_if(positions.begin(), positions.end(), std::inserter(inside, inside.end()),
                 [duration](double p) { return p > 0.0 && p < duration; });
    EXPECT_GE(inside.size(), 2u);
    EXPECT_EQ(playState(), 0);
    // After the end, the position sits exactly on the duration and the state is back to 0.
    EXPECT_DOUBLE_EQ(position(), host.property("Duration").toDouble());
    // Gives a second end the time to arrive: none may.
    QTest::qWait(100);
    // A local clip produces no Buffering event, only the single end.
    EXPECT_EQ(events, QStringList{"EndOfStream(int)"});
}

TEST_F(AxWindowsMediaControlTest, SeeksAreClampedAndLandOnTheirTarget) {
    host.setProperty("FileName", clip);
    const double duration = host.property("Duration").toDouble();
    struct Case {
        double target;
        double expected;
    };
    // Seeks on a stopped clip: 0.5 lands as given, 7.0 past the 1 s clip clamps to the duration,
    // and -1.0 clamps to 0.
    for (const Case& item : {Case{0.5, 0.5}, Case{7.0, duration}, Case{-1.0, 0.0}}) {
        host.setProperty("CurrentPosition", item.target);
        EXPECT_DOUBLE_EQ(position(), item.expected) << item.target;
    }

    host.dynamicCall("Play()");
    host.setProperty("CurrentPosition", 0.7);
    // Passing 0.75 shows playback went on from the 0.7 target rather than restarting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return position() > 0.75; }, 2000));
    host.dynamicCall("Pause()");
    EXPECT_EQ(playState(), 1);
    host.setProperty("CurrentPosition", 0.3);
    EXPECT_DOUBLE_EQ(position(), 0.3);
    const std::vector<double> positions = playToEnd();
    // The resume starts from the 0.3 seek made while paused. Only one end arrives because the
    // first play was paused before it reached the end.
    EXPECT_GE(positions.front(), 0.3);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_EQ(count("EndOfStream(int)"), 1);
}

TEST_F(AxWindowsMediaControlTest, StaleEndsAndErrorsAreDropped) {
    const QString other = QDir(guard.path()).filePath("other.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(other, 2.0));
    struct Case {
        const char* name;
        std::function<void()> afterTheEnd;
    };
    const Case cases[] = {
        {"new clip", [&] { host.setProperty("FileName", other); }},
        {"seek", [&] { host.setProperty("CurrentPosition", 0.1); }},
        {"stop", [&] { host.dynamicCall("Stop()"); }},
    };
    for (const Case& item : cases) {
        host.setProperty("FileName", clip);
        host.setProperty("CurrentPosition", 0.9);
        host.dynamicCall("Play()");
        // The clip ends on the audio thread while this thread delivers nothing.
        const double duration = host.property("Duration").toDouble();
        // The position reaching the duration shows the clip has ended on the audio thread, while
        // its end event is still waiting to be delivered here.
        ASSERT_TRUE(waitWithoutEvents([&] { return position() >= duration; }, 5000)) << item.name;
        item.afterTheEnd();
        // Gives the dropped end the time it would need to arrive.
        QTest::qWait(150);
        EXPECT_EQ(count("EndOfStream(int)"), 0) << item.name;
    }

    // Two loads in a row, so the missing file's error becomes stale once the good clip replaces
    // it.
    host.setProperty("FileName", QDir(guard.path()).filePath("missing.wma"));
    host.setProperty("FileName", clip);
    // A local clip's error is posted at once: delivering everything posted would deliver it.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(events.isEmpty()) << qPrintable(events.join(' '));
    // The error code follows the current clip, which loaded without error.
    EXPECT_EQ(host.property("ErrorCode").toInt(), 0);
}

TEST_F(AxWindowsMediaControlTest, ClipsThatCannotPlayEndInTheErrorEvent) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // The port comes from a listening server that is then closed, so nothing accepts connections
    // on it.
    const quint16 closedPort = server.serverPort();
    server.close();
    const QString locations[] = {
        QDir(guard.path()).filePath("missing.wma"),
        QStringLiteral("file:") + clip,
        QStringLiteral("concat:") + clip + "|" + clip,
        QStringLiteral("http://127.0.0.1:%1/clip.wma").arg(closedPort),
    };
    for (const QString& location : locations) {
        // Cleared each time, so the wait counts only this location's Error. The check after the
        // loop therefore sees only the last, HTTP, location.
        events.clear();
        host.setProperty("FileName", location);
        host.dynamicCall("Play()");
        EXPECT_TRUE(QTest::qWaitFor([&] { return count("Error()") == 1; }, 9000))
            << qPrintable(location);
        EXPECT_EQ(playState(), 0);
        EXPECT_NE(host.property("ErrorCode").toInt(), 0);
        EXPECT_FALSE(host.property("ErrorDescription").toString().isEmpty());
    }
    EXPECT_EQ(events, (QStringList{"Buffering(bool)", "Error()"}));
}

TEST_F(AxWindowsMediaControlTest, ANetworkClipBuffersThenPlaysFromAPendingSeek) {
    QFile file(clip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HttpFileServer server(file.readAll());
    ASSERT_TRUE(server.listen());

    host.setProperty("FileName", server.url("tone.wma"));
    // Nothing has been downloaded yet, so the duration is still unknown (0) while a seek to 0.6 is
    // accepted and reported at once.
    EXPECT_EQ(host.property("Duration").toDouble(), 0.0);
    host.setProperty("CurrentPosition", 0.6);
    EXPECT_DOUBLE_EQ(position(), 0.6);
    host.dynamicCall("Play()");
    // A network clip reports state 3 after Play(), not the 2 of a local clip.
    EXPECT_EQ(playState(), 3);

    std::vector<double> positions;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            positions.push_back(position());
            return count("EndOfStream(int)") > 0;
        },
        5000));
    EXPECT_NEAR(host.property("Duration").toDouble(), 1.0, 0.1);
    EXPECT_EQ(host.property("BufferingProgress").toInt(), 100);
    EXPECT_GE(positions.front(), 0.6);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    // Buffering is reported twice around the download, followed by one end.
    EXPECT_EQ(events, (QStringList{"Buffering(bool)", "Buffering(bool)", "EndOfStream(int)"}));
}

// A seek in a network clip whose server answers each range request late is told as the wait for
// an opening clip is, and the clip plays on from the target.
TEST_F(AxWindowsMediaControlTest, ASeekThatWaitsForASlowServerIsBuffering) {
    const QString longClip = QDir(guard.path()).filePath("long.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(longClip, 60.0));
    QFile file(longClip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HttpFileServer server(file.readAll());
    ASSERT_TRUE(server.listen());
    server.delayRanges(600);

    host.setProperty("FileName", server.url("long.wma"));
    host.dynamicCall("Play()");
    ASSERT_TRUE(QTest::qWaitFor([&] { return position() > 0.2; }, 10000));
    // The two Buffering reports of opening the clip; nothing yet for a seek.
    EXPECT_EQ(events, (QStringList{"Buffering(bool)", "Buffering(bool)"})) << "the open's";

    host.setProperty("CurrentPosition", 30.0);
    // The seek's wait adds a third report, with progress reset to 0 and the position already
    // showing the target.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("Buffering(bool)") == 3; }, 10000));
    EXPECT_EQ(host.property("BufferingProgress").toInt(), 0);
    EXPECT_DOUBLE_EQ(position(), 30.0);
    // The fourth report, with progress at 100, marks the range request's answer. The clip then
    // plays past the target in state 2 with no further events.
    ASSERT_TRUE(QTest::qWaitFor([&] { return count("Buffering(bool)") == 4; }, 20000));
    EXPECT_EQ(host.property("BufferingProgress").toInt(), 100);
    ASSERT_TRUE(QTest::qWaitFor([&] { return position() > 30.2; }, 5000));
    EXPECT_EQ(playState(), 2);
    EXPECT_EQ(events.size(), 4) << qPrintable(events.join(' '));
}

TEST_F(AxWindowsMediaControlTest, VolumeAndMuteAreKeptWithinRange) {
    // Writes: -5000 is kept, while -20000 and 300 are clamped to -10000 and 0, so the kept range
    // is -10000 to 0.
    for (const auto& [written, kept] : {std::pair{-5000, -5000}, {-20000, -10000}, {300, 0}}) {
        host.setProperty("Volume", written);
        EXPECT_EQ(host.property("Volume").toInt(), kept);
    }
    host.setProperty("Mute", true);
    EXPECT_TRUE(host.property("Mute").toBool());
}

TEST_F(AxWindowsMediaControlTest, DestroyingTheHostDuringPlaybackIsPrompt) {
    // Owned by a unique_ptr so the test chooses the exact moment the host is destroyed, during
    // playback.
    auto playing = std::make_unique<AxWidget>();
    ASSERT_TRUE(playing->setControl(AxWindowsMediaControl::kClassId));
    playing->setProperty("FileName", clip);
    playing->dynamicCall("Play()");
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return playing->property("CurrentPosition").toDouble() > 0.0; }, 5000));
    // The audio engine under the control stops its thread with the control.
    playing.reset();
    // Delivers what the destroyed control left queued (its audio thread has ended, so all of it
    // is in the queue): nothing of it may crash.
    QCoreApplication::sendPostedEvents();
}

} // namespace
