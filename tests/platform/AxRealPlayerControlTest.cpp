/*
 * Drives the hosted media control through AxWidget's dynamicCall against tone clips generated into
 * a temporary directory, and records each event the host's generic signal delivers as a Delivered
 * entry. Tests compare these entries, in delivery order, with strings such as
 * "OnStateChange(0,1)", or read the position reports out of them. The control posts its events
 * instead of sending them, so a test first checks what a call answers synchronously, then waits in
 * the event loop with a bounded QTest::qWaitFor for the posted events. Within one test, events is
 * cleared before each case so that only that case's events are compared.
 */
#include "platform/AxRealPlayerControl.h"
#include "platform/AxVariant.h"
#include "platform/AxWidget.h"

#include "AudioClipMaker.h"
#include "HttpFileServer.h"
#include "TempDirGuard.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QThread>

#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

// Both constants must describe the same clip: clips are generated for kClipSeconds, and GetLength
// is compared with kClipMs (1.2 s = 1200 ms) within 100 ms.
constexpr double kClipSeconds = 1.2;
constexpr int kClipMs = 1200;
// The bound on waits for events the control has posted or is about to post.
constexpr int kEventWaitMs = 5000;

// One delivered event: its name without the parameter list and its integer parameters, first
// parameter first (strings as -1).
struct Delivered {
    QString name;
    QList<int> arguments;

    // Joins the parameters with commas, so {"OnStateChange", {0,1}} reads "OnStateChange(0,1)" and
    // an event with no parameters reads "OnClipClosed()".
    QString text() const {
        QStringList numbers;
        for (int argument : arguments) {
            numbers << QString::number(argument);
        }
        return name + "(" + numbers.join(',') + ")";
    }
};

// The control hosted as the player hosts it, with the events it delivered.
class AxRealPlayerControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT in SetUp stops the test when the class cannot be hosted. Auto start is
        // switched off so that SetSource alone never starts playback;
        // AutoStartPlaysAsSoonAsTheSourceIsSet switches it on again.
        ASSERT_TRUE(host.setControl(QStringLiteral("{cfcdaa03-8be4-11cf-b84b-0020afbbccfa}")));
        host.dynamicCall("SetAutoStart(bool)", false);
        QObject::connect(
            &host, &AxWidget::signal, [this](const QString& name, int argc, void* argv) {
                // The signal carries the full signature; keeping the text before '(' turns
                // "OnStateChange(int,int)" into "OnStateChange".
                Delivered event{name.section(QLatin1Char('('), 0, 0), {}};
                const auto* parameters = static_cast<const AxVariant*>(argv);
                // The host passes the parameters last first, so walking the array backwards stores
                // them first first. Each string parameter becomes -1, which is why an opened clip
                // reads "OnClipOpened(-1,-1)".
                for (int index = argc - 1; index >= 0; --index) {
                    event.arguments
                        << (parameters[index].type == AxVariant::String ? -1 : parameters[index].i);
                }
                events.push_back(event);
            });
    }

    QString makeClip(const char* name, const char* codec, int rate) {
        const QString path = QDir(guard.path()).filePath(QString::fromLatin1(name));
        // EXPECT rather than ASSERT, because an ASSERT cannot return a value; a failed generation
        // is recorded, and the path is still returned. The source description asks for a 1000 Hz
        // tone at the given sample rate lasting kClipSeconds, encoded with the codec into the "rm"
        // container.
        EXPECT_TRUE(
            AudioClipMaker::make(path,
                                 QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=%2")
                                     .arg(rate)
                                     .arg(kClipSeconds),
                                 QString::fromLatin1(codec), QStringLiteral("rm"), rate));
        return path;
    }
    // The two clips differ in codec and rate: 8000 Hz for real_144 and 48000 Hz for ac3.
    QString real144Clip() { return makeClip("tone.rm", "real_144", 8000); }
    QString ac3Clip() { return makeClip("tone-ac3.rm", "ac3", 48000); }

    // An invalid QVariant, as an unknown member would return, converts to 0.
    int call(const char* member) { return host.dynamicCall(member).toInt(); }
    int state() { return call("GetPlayState()"); }
    // Compares the stripped names, so any parameter values count.
    int count(const char* name) const {
        return int(std::count_if(events.begin(), events.end(), [name](const Delivered& e) {
            return e.name == QLatin1String(name);
        }));
    }
    // With no names every event is included; otherwise only the named ones, still in delivery
    // order.
    QStringList texts(const QStringList& names = {}) const {
        QStringList found;
        for (const Delivered& event : events) {
            if (names.isEmpty() || names.contains(event.name)) {
                found << event.text();
            }
        }
        return found;
    }
    // The first parameter of each position report, in delivery order; the tests check it with
    // std::is_sorted.
    std::vector<int> positions() const {
        std::vector<int> found;
        for (const Delivered& event : events) {
            if (event.name == QLatin1String("OnPositionChange")) {
                found.push_back(event.arguments.at(0));
            }
        }
        return found;
    }
    // Waits for the end of the clip, delivering only the audio thread's signals, so that what
    // the control posts for the end is still queued afterwards.
    bool endReachesTheControlUndelivered() {
        // State 0 is what the control reports once the clip has ended. Polling stops after 3000
        // ms, well past the 1200 ms clip, and then returns false.
        QElapsedTimer clock;
        clock.start();
        while (state() != 0) {
            if (clock.elapsed() > 3000) {
                return false;
            }
            QThread::msleep(5);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
        }
        return true;
    }
    bool waitForEvent(const char* name, int timeoutMs) {
        // qWaitFor runs the event loop while it polls, and that loop is what delivers the posted
        // events. It returns false if the condition still fails after timeoutMs.
        return QTest::qWaitFor([&] { return count(name) > 0; }, timeoutMs);
    }
    bool waitForCount(const char* name, int wanted) {
        return QTest::qWaitFor([&] { return count(name) >= wanted; }, kEventWaitMs);
    }
    bool waitForText(const QString& text) {
        return QTest::qWaitFor([&] { return texts().contains(text); }, kEventWaitMs);
    }
    // Until the events of the given names read as expected.
    bool waitForTexts(const QStringList& names, const QStringList& expected) {
        // Compares the whole filtered list, so an extra, missing or reordered event of those names
        // keeps the wait going until it times out.
        return QTest::qWaitFor([&] { return texts(names) == expected; }, kEventWaitMs);
    }

    // Declared before host, so the host and its control are destroyed before the temporary
    // directory holding the clips.
    TempDirGuard guard;
    AxWidget host;
    std::vector<Delivered> events;
};

TEST_F(AxRealPlayerControlTest, OpensRealMediaClipsWithTheirLength) {
    struct Case {
        const char* name;
        std::function<QString()> make;
    };
    const Case cases[] = {
        {"real_144, timestamps all 0", [this] { return real144Clip(); }},
        {"ac3", [this] { return ac3Clip(); }},
    };
    for (const Case& item : cases) {
        events.clear();
        // Opening is deferred: right after SetSource the length is still 0, and DoPause opens the
        // clip and answers the paused state 4 before returning.
        host.dynamicCall("SetSource(const QString&)", item.make());
        EXPECT_EQ(call("GetLength()"), 0) << item.name;
        host.dynamicCall("DoPause()");
        EXPECT_NEAR(call("GetLength()"), kClipMs, 100) << item.name;
        EXPECT_EQ(state(), 4);
        EXPECT_TRUE(events.empty()) << "posted, not sent inside the call";
        const QStringList names{"OnStateChange", "OnClipOpened"};
        // The posted sequence 0→1→2, then the open, then 2→4 is expected the same way for both
        // codecs.
        EXPECT_TRUE(waitForTexts(names, {"OnStateChange(0,1)", "OnStateChange(1,2)",
                                         "OnClipOpened(-1,-1)", "OnStateChange(2,4)"}))
            << item.name << ": " << qPrintable(texts(names).join(' '));
    }
}

TEST_F(AxRealPlayerControlTest, PlaysToTheEndWithRisingPositionsAndClosesTheClipOnce) {
    host.dynamicCall("SetSource(const QString&)", real144Clip());
    host.dynamicCall("DoPlay()");
    // DoPlay answers the playing state 3 before any event has been delivered.
    EXPECT_EQ(state(), 3);
    ASSERT_TRUE(waitForEvent("OnClipClosed", 5000));
    // Gives a late event the time to arrive: nothing may follow the close.
    QTest::qWait(250);

    const std::vector<int> reported = positions();
    ASSERT_FALSE(reported.empty());
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    const int length = call("GetLength()");
    // The last three events: a final position equal to the length, for example
    // OnPositionChange(1200,1200), then the stop and the close.
    const QStringList tail = texts().mid(texts().size() - 3);
    EXPECT_EQ(tail, (QStringList{QStringLiteral("OnPositionChange(%1,%1)").arg(length),
                                 "OnStateChange(3,0)", "OnClipClosed()"}));
    EXPECT_EQ(count("OnClipClosed"), 1);
    EXPECT_EQ(state(), 0);
    // After the end the state is 0 and the position is back at 0.
    EXPECT_EQ(call("GetPosition()"), 0);

    // The clip stays known: playing again starts it from the beginning.
    events.clear();
    QElapsedTimer sincePlay;
    sincePlay.start();
    host.dynamicCall("DoPlay()");
    ASSERT_TRUE(waitForEvent("OnPositionChange", 5000));
    // events was cleared, so this open belongs to the second play: playing after the end opens the
    // clip again.
    EXPECT_EQ(count("OnClipOpened"), 1);
    // The first position is read before the time since play(), which it cannot exceed when the
    // clip started again from 0.
    const int first = positions().front();
    // The 50 ms allows for timing slack. A play resumed at the end would report about 1200
    // instead.
    EXPECT_LT(first, sincePlay.elapsed() + 50);
}

TEST_F(AxRealPlayerControlTest, SeeksAreConfirmedInEveryStateAndClamped) {
    host.dynamicCall("SetSource(const QString&)", ac3Clip());
    host.dynamicCall("SetPosition(int)", 500);
    // A seek before the open is only stored, and GetPosition already answers it.
    EXPECT_EQ(call("GetPosition()"), 500) << "kept for the open";
    host.dynamicCall("DoPlay()");
    ASSERT_TRUE(waitForEvent("OnPostSeek", kEventWaitMs));
    // The stored target is applied when the clip opens, reported from 0 to 500.
    EXPECT_EQ(texts({"OnPreSeek", "OnPostSeek"}),
              (QStringList{"OnPreSeek(0,500)", "OnPostSeek(0,500)"}));
    ASSERT_TRUE(waitForEvent("OnPositionChange", 2000));
    EXPECT_GE(positions().front(), 500);

    events.clear();
    QElapsedTimer sinceSeek;
    sinceSeek.start();
    host.dynamicCall("SetPosition(int)", 200);
    // During playback the new position is answered at once, and it can only have advanced from 200
    // by the time elapsed since the seek.
    const int sought = call("GetPosition()");
    EXPECT_GE(sought, 200);
    EXPECT_LT(sought, 200 + sinceSeek.elapsed() + 50) << "played on from the target only";
    // The seek's two state changes, 3→5 and back 5→3, must both arrive before the order is
    // checked.
    ASSERT_TRUE(waitForCount("OnStateChange", 2));
    const QStringList seek = texts({"OnPreSeek", "OnPostSeek", "OnStateChange"});
    ASSERT_EQ(seek.size(), 4) << qPrintable(seek.join(' '));
    // The first parameter is the position the seek left, which depends on timing, so only the
    // target is checked.
    EXPECT_TRUE(seek[0].startsWith("OnPreSeek(") && seek[0].endsWith(",200)"));
    EXPECT_EQ(seek.mid(1, 1), QStringList{"OnStateChange(3,5)"});
    EXPECT_TRUE(seek[2].startsWith("OnPostSeek(") && seek[2].endsWith(",200)"));
    EXPECT_EQ(seek.mid(3), QStringList{"OnStateChange(5,3)"});
    ASSERT_TRUE(waitForCount("OnPositionChange", 2));
    const std::vector<int> after = positions();
    ASSERT_FALSE(after.empty());
    EXPECT_GE(after.front(), 200);
    EXPECT_TRUE(std::is_sorted(after.begin(), after.end()));

    host.dynamicCall("DoPause()");
    ASSERT_TRUE(waitForText("OnStateChange(3,4)"));
    const int length = call("GetLength()");
    struct Case {
        int target;
        int expected;
    };
    // While paused a seek is clamped to the clip: 300 stays 300, 99999 becomes the length, and -5
    // becomes 0. Each one is confirmed by exactly one OnPostSeek and changes no state.
    for (const Case& item : {Case{300, 300}, Case{99999, length}, Case{-5, 0}}) {
        events.clear();
        host.dynamicCall("SetPosition(int)", item.target);
        EXPECT_EQ(call("GetPosition()"), item.expected) << item.target;
        EXPECT_TRUE(waitForEvent("OnPostSeek", kEventWaitMs)) << item.target;
        EXPECT_EQ(count("OnPostSeek"), 1) << item.target;
        EXPECT_EQ(count("OnStateChange"), 0) << item.target;
    }
}

TEST_F(AxRealPlayerControlTest, CommandsConfirmTheirStateChanges) {
    host.dynamicCall("SetSource(const QString&)", ac3Clip());
    // The calls follow each other without any waiting, so all their events are still queued. A
    // second DoPlay while playing and a second DoStop add no state change, but each SetMute(true)
    // posts its own OnMuteChange(1).
    host.dynamicCall("DoPlay()");
    host.dynamicCall("DoPlay()");
    host.dynamicCall("DoPause()");
    host.dynamicCall("DoPlay()");
    host.dynamicCall("SetMute(bool)", true);
    host.dynamicCall("SetMute(bool)", true);
    host.dynamicCall("DoStop()");
    host.dynamicCall("DoStop()");
    EXPECT_EQ(state(), 0);
    EXPECT_TRUE(host.dynamicCall("GetMute()").toBool());
    const QStringList names{"OnStateChange", "OnClipOpened", "OnClipClosed", "OnMuteChange"};
    EXPECT_TRUE(waitForTexts(names, {"OnStateChange(0,1)", "OnStateChange(1,2)",
                                     "OnClipOpened(-1,-1)", "OnStateChange(2,3)",
                                     "OnStateChange(3,4)", "OnStateChange(4,3)", "OnMuteChange(1)",
                                     "OnMuteChange(1)", "OnStateChange(3,0)", "OnClipClosed()"}))
        << qPrintable(texts(names).join(' '));
}

TEST_F(AxRealPlayerControlTest, AnEndOvertakenBySetSourceOrASeekIsDropped) {
    const QString clip = real144Clip();
    const QString other = ac3Clip();
    struct Case {
        const char* name;
        std::function<void()> afterTheEnd;
    };
    const Case cases[] = {
        {"new source", [&] { host.dynamicCall("SetSource(const QString&)", other); }},
        {"same source again", [&] { host.dynamicCall("SetSource(const QString&)", clip); }},
        {"seek", [&] { host.dynamicCall("SetPosition(int)", 100); }},
    };
    for (const Case& item : cases) {
        events.clear();
        host.dynamicCall("SetSource(const QString&)", clip);
        // Playback starts 150 ms before the end (1200 − 150 = 1050), so the end comes soon after
        // play.
        host.dynamicCall("SetPosition(int)", kClipMs - 150);
        host.dynamicCall("DoPlay()");
        ASSERT_TRUE(waitForText("OnStateChange(2,3)")) << item.name;
        // Clears the opening events so the counts below see only what the end posted.
        events.clear();
        // Let the end reach the control while none of its own events is delivered.
        ASSERT_TRUE(endReachesTheControlUndelivered()) << item.name;
        // Each action starts a new clip or a new playback after the end has already posted its
        // events.
        item.afterTheEnd();
        // The end's events were posted when the end reached the control: delivering everything
        // posted would deliver them.
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(count("OnClipClosed"), 0) << item.name;
        EXPECT_EQ(count("OnPositionChange"), 0)
            << item.name << ": " << qPrintable(texts().join(' '));
    }
}

TEST_F(AxRealPlayerControlTest, AClipThatCannotOpenIsAnsweredByAnErrorAndStateZero) {
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Listens on a free local port and then closes it, so the URL below points at a port nobody is
    // listening on.
    const quint16 closedPort = server.serverPort();
    server.close();
    const QString clip = real144Clip();
    // A missing file, a "file:" form of an existing clip, a relative path, an empty source and an
    // unreachable server: the test expects each one to fail to open.
    const QString locations[] = {
        QDir(guard.path()).filePath("missing.rm"),
        QStringLiteral("file:") + clip,
        QStringLiteral("relative/tone.rm"),
        QString(),
        QStringLiteral("http://127.0.0.1:%1/tone.rm").arg(closedPort),
    };
    for (const QString& location : locations) {
        events.clear();
        host.dynamicCall("SetSource(const QString&)", location);
        host.dynamicCall("DoPlay()");
        // The condition is equality, so a second error message arriving before the check also
        // makes the wait fail.
        EXPECT_TRUE(QTest::qWaitFor([&] { return count("OnErrorMessage") == 1; }, 9000))
            << qPrintable(location);
        EXPECT_TRUE(waitForText("OnStateChange(1,0)")) << qPrintable(location);
        EXPECT_EQ(state(), 0);
        EXPECT_NE(call("GetLastErrorUserCode()"), 0);
        EXPECT_FALSE(host.dynamicCall("GetLastErrorUserString()").toString().isEmpty());
        const QStringList changes = texts({"OnStateChange"});
        // The failed open must end in state 0, with no state change after it.
        EXPECT_EQ(changes.last(), QStringLiteral("OnStateChange(1,0)")) << qPrintable(location);
        EXPECT_EQ(count("OnClipOpened"), 0);
    }
}

TEST_F(AxRealPlayerControlTest, ANetworkClipBuffersThenOpensAtItsPendingPosition) {
    QFile file(ac3Clip());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Serves the clip's bytes over local HTTP with the given content type.
    HttpFileServer server(file.readAll(), "audio/x-pn-realaudio");
    ASSERT_TRUE(server.listen());

    host.dynamicCall("SetSource(const QString&)", server.url("tone.rm"));
    host.dynamicCall("SetPosition(int)", 600);
    host.dynamicCall("DoPlay()");
    // For a network clip DoPlay answers state 1 at once, while the clip is still buffering.
    EXPECT_EQ(state(), 1);
    ASSERT_TRUE(waitForEvent("OnClipClosed", 8000));
    // The first seven events from these names: buffering from 0 to 100 before the open, then the
    // clip plays to its end.
    EXPECT_EQ(texts({"OnBuffering", "OnStateChange", "OnClipOpened"}).mid(0, 7),
              (QStringList{"OnStateChange(0,1)", "OnBuffering(0,0)", "OnBuffering(0,100)",
                           "OnStateChange(1,2)", "OnClipOpened(-1,-1)", "OnStateChange(2,3)",
                           "OnStateChange(3,0)"}));
    EXPECT_NEAR(call("GetLength()"), kClipMs, 100);
    const std::vector<int> reported = positions();
    ASSERT_FALSE(reported.empty());
    // The pending position 600 set before the play is applied once the clip opens.
    EXPECT_GE(reported.front(), 600);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

// A seek in a network clip whose server answers each range request late shows as buffering, as
// the wait for an opening clip does, with no position reported meanwhile; the clip then plays on
// from the target.
TEST_F(AxRealPlayerControlTest, ASeekThatWaitsForASlowServerIsBuffering) {
    const QString path = QDir(guard.path()).filePath("long.rm");
    // A 60 s clip, so a seek to 30000 ms lands inside it.
    ASSERT_TRUE(AudioClipMaker::make(path, "sine=frequency=1000:sample_rate=48000:duration=60",
                                     "ac3", "rm", 48000));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    HttpFileServer server(file.readAll(), "audio/x-pn-realaudio");
    ASSERT_TRUE(server.listen());
    // Set before the source, so the slow answers apply to every range request the control makes,
    // including those of the opening.
    server.delayRanges(600);

    host.dynamicCall("SetSource(const QString&)", server.url("long.rm"));
    host.dynamicCall("DoPlay()");
    ASSERT_TRUE(waitForEvent("OnPositionChange", 10000));
    // The opening's events are dropped, so only those of the seek are inspected.
    events.clear();

    host.dynamicCall("SetPosition(int)", 30000);
    // The seek asks for several ranges, each late.
    ASSERT_TRUE(QTest::qWaitFor([&] { return texts().contains("OnBuffering(0,100)"); }, 30000))
        << qPrintable(texts().join(' '));
    // The seek is over once a position past its target is reported.
    ASSERT_TRUE(QTest::qWaitFor([&] { return positions().back() > 30000; }, kEventWaitMs));
    const QStringList seen = texts({"OnBuffering", "OnPositionChange"});
    const qsizetype start = seen.indexOf("OnBuffering(0,0)");
    ASSERT_GE(start, 0) << qPrintable(seen.join(' '));
    // Buffering must run straight from 0 to 100, with no position report between them.
    EXPECT_EQ(seen.indexOf("OnBuffering(0,100)"), start + 1) << qPrintable(seen.join(' '));
    const std::vector<int> reported = positions();
    EXPECT_GE(reported.front(), 30000);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
    // Neither an error nor a close may occur while the seek waits.
    EXPECT_EQ(count("OnErrorMessage") + count("OnClipClosed"), 0);
    EXPECT_EQ(state(), 3);
}

TEST_F(AxRealPlayerControlTest, KeepsItsSettings) {
    host.dynamicCall("SetVolume(int)", 150);
    // Volume above 100 is clamped to 100; 40 is kept as it is.
    EXPECT_EQ(call("GetVolume()"), 100);
    host.dynamicCall("SetVolume(int)", 40);
    EXPECT_EQ(call("GetVolume()"), 40);
    for (const char* name : {"AutoGoToURL", "ImageStatus", "WantErrors", "AutoStart"}) {
        for (bool flag : {true, false}) {
            // Each flag round-trips both values, so AutoStart ends false as SetUp left it.
            host.dynamicCall((QByteArray("Set") + name + "(bool)").constData(), flag);
            EXPECT_EQ(host.dynamicCall((QByteArray("Get") + name + "()").constData()).toBool(),
                      flag)
                << name;
        }
    }
    // Settings post no event: delivering everything posted delivers none.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(events.empty());
}

TEST_F(AxRealPlayerControlTest, AutoStartPlaysAsSoonAsTheSourceIsSet) {
    host.dynamicCall("SetAutoStart(bool)", true);
    host.dynamicCall("SetSource(const QString&)", ac3Clip());
    // With auto start on, SetSource alone reaches the playing state 3 before it returns.
    EXPECT_EQ(state(), 3);
}

} // namespace
