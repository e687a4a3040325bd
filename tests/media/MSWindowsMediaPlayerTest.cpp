/*
 * Tests the player against a scripted control that is put into the control registry for the class
 * ID. The fixture swaps that ID's factory for one that builds a ScriptedMediaControl and stores it
 * in fake; after each test it destroys the player and restores the previous factory. Each property
 * write and method call on the control is appended to a journal owned by the fixture, so tests can
 * check call order and what destruction did. Readable properties return whatever the test sets,
 * which scripts play state, duration, position, buffering and errors. Poll activity is measured by
 * counting buffering-progress reads and by the player's registered timers.
 */
#include "media/MSWindowsMediaPlayer.h"
#include "platform/AxControlRegistry.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// The ID under which the fixture registers its factory; constructing the player goes through it,
// since fake is set after construction.
const char* const kClassId = "22D6F312-B0F6-11D0-94AB-0080C74C7E95";

// Stands in for the Windows Media Player control: its properties hold what the test scripts,
// and every write and call is logged in order.
class ScriptedMediaControl : public AxControl {
    Q_OBJECT
    Q_PROPERTY(int Volume READ volume WRITE setVolume)
    Q_PROPERTY(bool Mute READ mute WRITE setMute)
    Q_PROPERTY(bool AutoStart READ autoStart WRITE setAutoStart)
    Q_PROPERTY(QString FileName READ fileName WRITE setFileName)
    Q_PROPERTY(double CurrentPosition READ currentPosition WRITE setCurrentPosition)
    Q_PROPERTY(int PlayState MEMBER playState)
    Q_PROPERTY(double Duration MEMBER duration)
    Q_PROPERTY(int BufferingProgress READ bufferingProgressRead)
    Q_PROPERTY(int ErrorCode MEMBER errorCode)
    Q_PROPERTY(QString ErrorDescription MEMBER errorDescription)
public:
    explicit ScriptedMediaControl(QStringList& journal) : calls(journal) {}

    int volume() const { return m_volume; }
    // Each setter logs the value before storing it, so every write appears in the journal, equal
    // values included.
    void setVolume(int volume) { log("Volume=" + QString::number(volume)), m_volume = volume; }
    bool mute() const { return m_mute; }
    void setMute(bool mute) { log(mute ? "Mute=true" : "Mute=false"), m_mute = mute; }
    bool autoStart() const { return m_autoStart; }
    void setAutoStart(bool on) { log(on ? "AutoStart=true" : "AutoStart=false"), m_autoStart = on; }
    QString fileName() const { return m_fileName; }
    void setFileName(const QString& name) { log("FileName=" + name), m_fileName = name; }
    double currentPosition() const { return position; }
    void setCurrentPosition(double seconds) {
        log("CurrentPosition=" + QString::number(seconds)), position = seconds;
    }
    // Each read is counted; the fixture's polls() uses this count to tell how many times the poll
    // has run.
    int bufferingProgressRead() {
        ++bufferingReads;
        return bufferingProgress;
    }

    Q_INVOKABLE void Play() { log("Play()"); }
    Q_INVOKABLE void Stop() { log("Stop()"); }
    Q_INVOKABLE void Pause() { log("Pause()"); }

    // Events are posted, not emitted: the player sees them only when the event loop runs.
    void fire(const char* signature, const QVariantList& arguments) {
        postControlEvent(signature, arguments);
    }

    // Outlives the control, so that what its destruction caused can be checked.
    QStringList& calls;
    double position = 0.0;
    // In these tests, 1 makes the player report paused, 3 makes it report none of paused, playing
    // or stopped, and 2 is set wherever the poll is meant to report.
    int playState = 0;
    // 0 acts as an unknown length: jumpTo does not clamp and the poll does not treat it as an end.
    double duration = 0.0;
    int bufferingProgress = 0;
    int bufferingReads = 0;
    int errorCode = 0;
    QString errorDescription;

signals:
    void Buffering(bool start);
    void BufferingChanged(int level, int percent);
    void EndOfStream(int result);
    void Error();
    void Click(int button);

private:
    void log(const QString& call) { calls << call; }

    int m_volume = 0;
    bool m_mute = false;
    bool m_autoStart = true;
    QString m_fileName;
};

class MSWindowsMediaPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved so TearDown can put the registry back as it was for other tests.
        m_original = AxControlRegistry::instance().factory(kClassId);
        AxControlRegistry::instance().registerControl(kClassId, [this] {
            auto control = std::make_unique<ScriptedMediaControl>(journal);
            // Ownership goes to the caller of the factory; fake is only an observer and is
            // replaced by each new construction.
            fake = control.get();
            return control;
        });
        player = std::make_unique<MSWindowsMediaPlayer>(false);
        ASSERT_NE(fake, nullptr);
        // Drops the writes made during construction (AutoStart, Volume, Mute), so each test's
        // journal starts empty.
        fake->calls.clear();
    }
    void TearDown() override {
        // The player is destroyed first, while the scripted factory and the journal still exist,
        // so its shutdown writes still land in the journal.
        player.reset();
        AxControlRegistry::instance().registerControl(kClassId, m_original);
    }

    // Waits until the poll has run count more times (each run reads the buffering progress).
    bool polls(int count) {
        // The target is relative: with 7 reads so far and count 2, this waits for 9 reads, for at
        // most 5 seconds.
        const int target = fake->bufferingReads + count;
        return QTest::qWaitFor([&] { return fake->bufferingReads >= target; }, 5000);
    }
    // True when the player holds no timer, so that its poll cannot run again.
    bool pollStopped() const {
        return QAbstractEventDispatcher::instance()->registeredTimers(player.get()).isEmpty();
    }

    QStringList journal;
    ScriptedMediaControl* fake = nullptr;
    std::unique_ptr<MSWindowsMediaPlayer> player;

private:
    AxControlRegistry::Factory m_original;
};

TEST_F(MSWindowsMediaPlayerTest, ConstructionSetsUpTheControlOrRaisesTheInstallMessage) {
    MSWindowsMediaPlayer another(true);
    // fake now points to another's control. The shared journal, cleared in SetUp, holds only that
    // construction's writes.
    EXPECT_EQ(fake->calls, (QStringList{"AutoStart=true", "Volume=0", "Mute=false"}));

    // With no factory for the ID, construction must throw runtime_error carrying the install
    // message.
    AxControlRegistry::instance().unregisterControl(kClassId);
    try {
        MSWindowsMediaPlayer missing(false);
        FAIL() << "no error raised";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "To play this recording, you need Windows Media Player 6.4 or "
                                   "higher installed on your computer");
    }
}

TEST_F(MSWindowsMediaPlayerTest, VolumeMapsToHundredthsOfADecibel) {
    for (const auto& [volume, written] :
         {std::pair{50, -5000}, {0, -10000}, {100, 0}, {150, 0}, {-1, 0}}) {
        player->setVolume(volume);
        EXPECT_EQ(fake->volume(), written) << volume;
    }
}

TEST_F(MSWindowsMediaPlayerTest, CommandsWriteTheControlInOrder) {
    player->setMediaFileUrl("/tmp/a.wma");
    // Setting the same name again adds no second FileName write to the journal.
    player->setMediaFileUrl("/tmp/a.wma");
    player->stop();
    player->play(QStringLiteral("/tmp/b.wma"));
    // With AutoStart on, play(url) writes only FileName and no Play(), as the expected journal
    // shows.
    fake->setAutoStart(true);
    player->play(QStringLiteral("/tmp/c.wma"));
    player->pause();
    player->setMuted(true);
    EXPECT_EQ(fake->calls, (QStringList{"FileName=/tmp/a.wma", "CurrentPosition=0", "Stop()",
                                        "FileName=/tmp/b.wma", "Play()", "AutoStart=true",
                                        "FileName=/tmp/c.wma", "Pause()", "Mute=true"}));
    fake->playState = 1;
    EXPECT_TRUE(player->isPaused());
    EXPECT_FALSE(player->isPlaying() || player->isStopped());
    fake->playState = 3;
    EXPECT_FALSE(player->isPaused() || player->isPlaying() || player->isStopped());
}

TEST_F(MSWindowsMediaPlayerTest, JumpToClampsOnlyWhenTheLengthIsKnown) {
    struct Case {
        double duration;
        double target;
        QStringList calls;
    };
    // A target past a known length is written as length minus 0.001 (12 gives 9.999), while the
    // exact length stays as it is. With length 0 nothing is clamped. A negative target writes 0
    // and stops.
    const Case cases[] = {
        {10.0, 4.0, {"CurrentPosition=4"}},
        {10.0, 12.0, {"CurrentPosition=9.999"}},
        {10.0, 10.0, {"CurrentPosition=10"}},
        {0.0, 4.0, {"CurrentPosition=4"}},
        {10.0, -0.5, {"CurrentPosition=0", "Stop()"}},
    };
    for (const Case& item : cases) {
        fake->calls.clear();
        fake->duration = item.duration;
        player->jumpTo(item.target);
        EXPECT_EQ(fake->calls, item.calls) << item.duration << " " << item.target;
    }
}

TEST_F(MSWindowsMediaPlayerTest, ThePollReportsChangesWhilePlayingOnly) {
    QSignalSpy positions(player.get(), &IMediaPlayer::positionChanged);
    QSignalSpy progress(player.get(), &IMediaPlayer::bufferingProgress);
    fake->duration = 10.0;
    fake->playState = 2;
    // Calling play() twice must still leave a single poll; the pause at the end proves this by
    // leaving no timer.
    player->play();
    player->play();
    ASSERT_TRUE(polls(2));
    EXPECT_TRUE(positions.isEmpty()) << "0.0 is not reported before it changes";
    EXPECT_TRUE(progress.isEmpty()) << "a buffering progress of 0 is not reported";

    // Both changes are reported once; the paused 2.0 that follows is held back until the state
    // returns to 2.
    fake->position = 1.5;
    fake->bufferingProgress = 40;
    ASSERT_TRUE(polls(2));
    fake->playState = 1;
    fake->position = 2.0;
    ASSERT_TRUE(polls(2));
    EXPECT_EQ(positions.count(), 1) << "no position is reported while the control is paused";
    fake->playState = 2;
    // After a clip change the poll reports the held-back 2.0 but does not repeat the percentage 40
    // it already sent.
    player->setMediaFileUrl("/tmp/next.wma");
    ASSERT_TRUE(polls(2));
    ASSERT_EQ(positions.count(), 2);
    EXPECT_EQ(positions.at(0).at(0).toDouble(), 1.5);
    EXPECT_EQ(positions.at(1).at(0).toDouble(), 2.0);
    ASSERT_EQ(progress.count(), 1) << "the same percentage is reported once, across clips";
    EXPECT_EQ(progress.at(0).at(0).toInt(), 40);

    player->pause();
    EXPECT_TRUE(pollStopped()) << "repeated play() keeps one poll, which pause() stops";
}

TEST_F(MSWindowsMediaPlayerTest, ThePollStopsAtAKnownEndOrANegativePosition) {
    QSignalSpy positions(player.get(), &IMediaPlayer::positionChanged);
    fake->playState = 2;

    fake->position = 3.0;
    player->play();
    ASSERT_TRUE(polls(1));
    fake->position = 5.0;
    ASSERT_TRUE(polls(1));
    EXPECT_EQ(positions.count(), 2) << "a length of 0 is not the end";

    // The position is already 5.0, equal to the new length, so this poll reports nothing and
    // stops; the later move to 1.0 therefore goes unreported.
    fake->duration = 5.0;
    ASSERT_TRUE(polls(1));
    fake->position = 1.0;
    EXPECT_TRUE(pollStopped()) << "the poll stopped at the end";
    EXPECT_EQ(positions.count(), 2);
    player->play();
    ASSERT_TRUE(polls(1));
    EXPECT_EQ(positions.count(), 3) << "play() restarts it";

    // The negative position is still reported, as the fourth report, and then the poll stops.
    fake->position = -1.0;
    ASSERT_TRUE(polls(1));
    fake->position = 2.0;
    EXPECT_TRUE(pollStopped()) << "the poll stopped at a negative position";
    EXPECT_EQ(positions.count(), 4);

    player->play();
    player->pause();
    fake->position = 3.0;
    EXPECT_TRUE(pollStopped()) << "pause() stops the poll";
    EXPECT_EQ(positions.count(), 4);
}

TEST_F(MSWindowsMediaPlayerTest, EventsAreDispatchedByTheBeginningOfTheirName) {
    QSignalSpy buffering(player.get(), &IMediaPlayer::buffering);
    QSignalSpy ended(player.get(), &IMediaPlayer::endOfMedia);
    QSignalSpy errors(player.get(), &IMediaPlayer::error);
    // Read from the control when Error() is handled, and carried as the error signal's arguments.
    fake->errorCode = -7;
    fake->errorDescription = QStringLiteral("cannot open");

    fake->fire("Buffering(bool)", {true});
    // BufferingChanged with a last argument of 0 is mapped to buffering(false).
    fake->fire("BufferingChanged(int,int)", {5, 0});
    fake->fire("Buffering(bool)", {false});
    fake->fire("EndOfStream(int)", {0});
    fake->fire("Error()", {});
    // Click matches no handled name and produces no signal.
    fake->fire("Click(int)", {1});
    EXPECT_TRUE(buffering.isEmpty()) << "events arrive through the event loop";
    // Posted events are delivered in order, so once error has arrived, the events fired before it
    // have been handled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() > 0; }, 5000));

    ASSERT_EQ(buffering.count(), 3);
    EXPECT_TRUE(buffering.at(0).at(0).toBool());
    EXPECT_FALSE(buffering.at(1).at(0).toBool()) << "the last parameter decides";
    EXPECT_FALSE(buffering.at(2).at(0).toBool());
    EXPECT_EQ(ended.count(), 1);
    ASSERT_EQ(errors.count(), 1);
    EXPECT_EQ(errors.at(0).at(0).toInt(), -7);
    EXPECT_EQ(errors.at(0).at(1).toString(), QStringLiteral("cannot open"));
}

TEST_F(MSWindowsMediaPlayerTest, DestructionStopsTheControlAndDropsItsEvents) {
    QSignalSpy ended(player.get(), &IMediaPlayer::endOfMedia);
    player->play();
    fake->fire("EndOfStream(int)", {0});
    // Destruction writes CurrentPosition=0 and Stop() while the posted end is still pending.
    player.reset();
    EXPECT_EQ(journal, (QStringList{"Play()", "CurrentPosition=0", "Stop()"}));
    // The control's events are posted: delivering everything posted would deliver the end.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(ended.count(), 0);
}

} // namespace

#include "MSWindowsMediaPlayerTest.moc"
