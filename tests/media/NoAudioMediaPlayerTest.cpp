/*
 * Tests the silent player, which reads a clip length in milliseconds from the media URL and moves
 * a position forward on a single-shot timer. It reports about every tenth of a second, caps the
 * last report at the length, and then signals the end. Reports merges position and end signals
 * into one ordered list. Some tests inject a clock with setClock and call the timer slot by hand;
 * others wait in real time. One test checks the interface's own signal list.
 */
#include "media/NoAudioMediaPlayer.h"

#include <QElapsedTimer>
#include <QMetaMethod>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// What a player reported, in order: a position in seconds, or the end (a negative mark).
class Reports {
public:
    // The end marker; ended() looks only at the last entry.
    static constexpr double k_end = -1;

    explicit Reports(IMediaPlayer& player) {
        // m_context is the receiver, so both connections go away when the Reports object is
        // destroyed.
        QObject::connect(&player, &IMediaPlayer::positionChanged, &m_context,
                         [this](double seconds) { m_values.push_back(seconds); });
        QObject::connect(&player, &IMediaPlayer::endOfMedia, &m_context,
                         [this] { m_values.push_back(k_end); });
    }

    const std::vector<double>& values() const { return m_values; }
    bool ended() const { return !m_values.empty() && m_values.back() == k_end; }
    bool waitForEnd(int timeoutMs) {
        return QTest::qWaitFor([this] { return ended(); }, timeoutMs);
    }
    bool waitForCount(std::size_t count, int timeoutMs) {
        return QTest::qWaitFor([this, count] { return m_values.size() >= count; }, timeoutMs);
    }

private:
    QObject m_context;
    std::vector<double> m_values;
};

QTimer* playbackTimer(NoAudioMediaPlayer& player) {
    // Found by object name; null if no child has that name.
    return player.findChild<QTimer*>("playbackTimer");
}

TEST(IMediaPlayer, DeclaresItsFiveSignalsInOrder) {
    const QMetaObject& meta = IMediaPlayer::staticMetaObject;
    std::vector<QByteArray> signatures;
    // Starting at methodOffset covers only methods declared by IMediaPlayer itself, not those
    // inherited from QObject.
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        ASSERT_EQ(meta.method(i).methodType(), QMetaMethod::Signal);
        signatures.push_back(meta.method(i).methodSignature());
    }
    const std::vector<QByteArray> expected = {"positionChanged(double)", "endOfMedia()",
                                              "buffering(bool)", "bufferingProgress(int)",
                                              "error(int,QString)"};
    EXPECT_EQ(signatures, expected);
}

TEST(NoAudioMediaPlayer, StartsStoppedAtZeroWithoutErrors) {
    NoAudioMediaPlayer player(false);
    EXPECT_TRUE(player.isStopped());
    EXPECT_EQ(player.getPosition(), 0.0);
    EXPECT_EQ(player.getDuration(), 0.0);
    EXPECT_EQ(player.getBufferingProgress(), 0);
    EXPECT_EQ(player.getErrorCode(), 0);
    EXPECT_EQ(player.getErrorDescription(), "No error");
    EXPECT_EQ(player.parent(), nullptr);
    ASSERT_NE(playbackTimer(player), nullptr);
    EXPECT_TRUE(playbackTimer(player)->isSingleShot());
}

TEST(NoAudioMediaPlayer, PlaysAClipInTenthsOfASecondAndEndsAtItsLength) {
    NoAudioMediaPlayer player(false);
    Reports reports(player);
    // The URL text is the length in milliseconds: 2500 gives 2.5 seconds.
    player.setMediaFileUrl("2500");
    EXPECT_DOUBLE_EQ(player.getDuration(), 2.5);
    player.jumpTo(0);
    player.play();
    ASSERT_TRUE(reports.waitForEnd(10000));

    const std::vector<double>& values = reports.values();
    ASSERT_GE(values.size(), 3u);
    // The end follows the last report, which is exactly the length.
    EXPECT_EQ(values[values.size() - 2], 2.5);
    EXPECT_EQ(values.back(), Reports::k_end);
    // Position 0 is never reported: the first report comes after the first tenth has passed.
    EXPECT_GE(values.front(), 0.09);
    // 2.5 s at one report per tenth gives at most 25 positions, plus the end.
    EXPECT_LE(values.size() - 1, 26u);
    // Reports come every tenth of a second; only the last, capped at the length, may come sooner.
    for (std::size_t i = 1; i + 2 < values.size(); ++i) {
        EXPECT_GE(values[i] - values[i - 1], 0.09) << "report " << i;
    }
    // At the end the clock rests in the playing state with its timer off.
    EXPECT_TRUE(player.isPlaying());
    EXPECT_FALSE(playbackTimer(player)->isActive());
    EXPECT_EQ(player.getPosition(), 2.5);
}

// The player's timer is fired by hand here, on a clock the test drives.
void tick(NoAudioMediaPlayer& player) {
    ASSERT_TRUE(playbackTimer(player)->isActive());
    ASSERT_TRUE(QMetaObject::invokeMethod(&player, "slotPlaybackTimer"));
}

TEST(NoAudioMediaPlayer, PauseKeepsTheLastTickAndPlayResumesFromIt) {
    NoAudioMediaPlayer player(false);
    qint64 now = 5000;
    // A test clock in milliseconds, starting at 5000; it moves only when the test changes now.
    player.setClock([&now] { return now; });
    Reports reports(player);
    player.setMediaFileUrl("60000");
    player.play();
    now += 100;
    tick(player);
    // 100 ms after play, one tick gives 0.1.
    ASSERT_EQ(reports.values(), std::vector<double>{0.1});
    // Time passes after the tick without a report; the pause must not count it.
    now += 50;
    player.pause();
    EXPECT_TRUE(player.isPaused());
    EXPECT_EQ(player.getPosition(), 0.1);
    EXPECT_FALSE(playbackTimer(player)->isActive());

    // Paused time does not count either. The clock restarts from the last tick: the time between
    // that tick and the pause is played again (resuming from the pause would report 0.25).
    now += 1000;
    player.play();
    now += 100;
    tick(player);
    EXPECT_EQ(reports.values(), (std::vector<double>{0.1, 0.2}));
}

TEST(NoAudioMediaPlayer, JumpToTruncatesToMillisecondsAndStopReturnsToZero) {
    NoAudioMediaPlayer player(false);
    Reports reports(player);
    player.setMediaFileUrl("60000");
    player.play();
    player.pause();
    player.jumpTo(1.2345);
    // 1.2345 is cut to 1.234 ms-precision, not rounded.
    EXPECT_DOUBLE_EQ(player.getPosition(), 1.234);
    EXPECT_TRUE(player.isPaused());
    EXPECT_FALSE(playbackTimer(player)->isActive());

    player.play();
    ASSERT_TRUE(reports.waitForCount(1, 2000));
    // The first report after resuming comes at least one tenth past the jump target.
    EXPECT_GE(reports.values().front(), 1.234 + 0.09);

    player.stop();
    EXPECT_TRUE(player.isStopped());
    EXPECT_EQ(player.getPosition(), 0.0);
    EXPECT_FALSE(playbackTimer(player)->isActive());
}

TEST(NoAudioMediaPlayer, JumpWhilePlayingRestartsTheClockFromTheTarget) {
    NoAudioMediaPlayer player(false);
    Reports reports(player);
    player.setMediaFileUrl("60000");
    player.play();
    player.jumpTo(30);
    ASSERT_TRUE(reports.waitForCount(1, 2000));
    // After a jump to 30, the first report lies between 30.09 and 31, so it counts from the target
    // and not from the old position.
    EXPECT_GE(reports.values().front(), 30.09);
    EXPECT_LT(reports.values().front(), 31.0);
}

TEST(NoAudioMediaPlayer, PlayAtOrPastTheEndReportsTheEndAfterReturning) {
    // The clip "300" is 0.3 s long, so 0.3 is exactly at the end and 0.7 is past it; both end with
    // the capped report 0.3 followed by the end.
    for (const double target : {0.3, 0.7}) {
        SCOPED_TRACE(target);
        NoAudioMediaPlayer player(false);
        Reports reports(player);
        player.setMediaFileUrl("300");
        player.jumpTo(target);
        player.play();
        // Nothing is reported inside play() itself; the reports come only after it returns.
        EXPECT_TRUE(reports.values().empty());
        EXPECT_TRUE(player.isPlaying());
        ASSERT_TRUE(reports.waitForEnd(1000));
        EXPECT_EQ(reports.values(), (std::vector<double>{0.3, Reports::k_end}));
    }
}

TEST(NoAudioMediaPlayer, JumpAfterTheEndPlaysOnAtOnce) {
    NoAudioMediaPlayer player(false);
    Reports reports(player);
    player.setMediaFileUrl("300");
    player.jumpTo(0.25);
    player.play();
    ASSERT_TRUE(reports.waitForEnd(2000));
    const std::size_t reported = reports.values().size();
    // After the end, a jump restarts playback with no play() call; the next report is at least 0.1
    // + 0.09.
    player.jumpTo(0.1);
    ASSERT_TRUE(reports.waitForCount(reported + 1, 2000));
    EXPECT_GE(reports.values()[reported], 0.19);
}

TEST(NoAudioMediaPlayer, NewClipKeepsThePositionAndAutoStartPlaysIt) {
    NoAudioMediaPlayer player(true);
    Reports reports(player);
    player.jumpTo(0.2);
    // The earlier position 0.2 survives loading the 0.1 s clip. With autoStart on, the player
    // plays at once and reports the capped 0.1, then the end.
    player.setMediaFileUrl("100");
    EXPECT_TRUE(player.isPlaying());
    EXPECT_DOUBLE_EQ(player.getPosition(), 0.2);
    ASSERT_TRUE(reports.waitForEnd(1000));
    EXPECT_EQ(reports.values(), (std::vector<double>{0.1, Reports::k_end}));

    NoAudioMediaPlayer manual(false);
    manual.setMediaFileUrl("100");
    EXPECT_TRUE(manual.isStopped());
    // play(url) loads the 200 ms clip and starts it even with autoStart off.
    manual.play("200");
    EXPECT_TRUE(manual.isPlaying());
    EXPECT_DOUBLE_EQ(manual.getDuration(), 0.2);
}

TEST(NoAudioMediaPlayerDeathTest, ClipLengthMustBeADecimalInteger) {
    // A hexadecimal length must end the process, with output that matches "ok".
    EXPECT_DEATH(NoAudioMediaPlayer(false).setMediaFileUrl("0x10"), "ok");
}

} // namespace
