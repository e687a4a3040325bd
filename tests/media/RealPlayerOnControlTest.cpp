#include "media/RealPlayer.h"

#include "AudioClipMaker.h"
#include "MessageLog.h"
#include "TempDirGuard.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// The player on the RealPlayer control itself, with clips made by FFmpeg's encoders, driven as
// the application drives it: set the clip, jump to the offset, play.
class RealPlayerOnControlTest : public ::testing::Test {
protected:
    QString makeClip(const char* name, const char* codec, int rate, double seconds) {
        const QString path = QDir(guard.path()).filePath(QString::fromLatin1(name));
        EXPECT_TRUE(AudioClipMaker::make(
            path,
            QStringLiteral("sine=frequency=1000:sample_rate=%1:duration=%2").arg(rate).arg(seconds),
            QString::fromLatin1(codec), QStringLiteral("rm"), rate));
        return path;
    }

    // The waits for a confirmation that ended at the time limit.
    QStringList timedOutWaits() const {
        return log.linesStartingWith(QStringLiteral("RealPlayer::waitFor(")).filter("timed out");
    }

    TempDirGuard guard;
    MessageLog log;
};

TEST_F(RealPlayerOnControlTest, PlaysASegmentFromItsOffsetToTheEnd) {
    const QString clip = makeClip("tone.rm", "real_144", 8000, 1.5);
    RealPlayer player(false);
    std::vector<double> positions;
    QObject::connect(&player, &IMediaPlayer::positionChanged,
                     [&](double seconds) { positions.push_back(seconds); });
    QSignalSpy ends(&player, &IMediaPlayer::endOfMedia);

    player.setMediaFileUrl(clip);
    player.jumpTo(0.8);
    player.play();
    EXPECT_TRUE(timedOutWaits().isEmpty()) << "every command confirmed, none waited out";
    EXPECT_TRUE(player.isPlaying());
    EXPECT_NEAR(player.getDuration(), 1.5, 0.1);

    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.count() > 0; }, 5000));
    // Gives a second end the time to arrive: none may.
    QTest::qWait(200);
    EXPECT_EQ(ends.count(), 1);
    ASSERT_FALSE(positions.empty());
    EXPECT_GE(positions.front(), 0.8);
    EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
    EXPECT_DOUBLE_EQ(positions.back(), player.getDuration());
    EXPECT_TRUE(player.isStopped());
    EXPECT_TRUE(timedOutWaits().isEmpty());
}

TEST_F(RealPlayerOnControlTest, TransportCommandsAreConfirmedAndAStopIsNoEnd) {
    const QString first = makeClip("first.rm", "real_144", 8000, 1.0);
    const QString second = makeClip("second.rm", "ac3", 48000, 2.0);
    RealPlayer player(false);
    QSignalSpy ends(&player, &IMediaPlayer::endOfMedia);
    QSignalSpy errors(&player, &IMediaPlayer::error);

    player.setMediaFileUrl(first);
    player.jumpTo(0.0);
    player.setMediaFileUrl(second);
    QElapsedTimer sinceJump;
    sinceJump.start();
    player.jumpTo(1.0);
    EXPECT_NEAR(player.getDuration(), 2.0, 0.1);
    // The clip plays on from the jump's target while this thread waits for the confirmation.
    const double afterJump = player.getPosition();
    EXPECT_GE(afterJump, 1.0);
    EXPECT_LE(afterJump, 1.0 + sinceJump.elapsed() / 1000.0 + 0.05);
    player.pause();
    EXPECT_TRUE(player.isPaused());
    player.setMuted(true);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    player.stop();
    EXPECT_TRUE(player.isStopped());
    // Gives an end the time to arrive: the stop makes none.
    QTest::qWait(200);
    EXPECT_EQ(ends.count(), 0);
    EXPECT_EQ(errors.count(), 0);
    EXPECT_TRUE(timedOutWaits().isEmpty());
}

TEST_F(RealPlayerOnControlTest, AClipThatCannotOpenEndsTheWaitAndReportsTheError) {
    RealPlayer player(false);
    QSignalSpy errors(&player, &IMediaPlayer::error);
    player.setMediaFileUrl(QDir(guard.path()).filePath("missing.rm"));
    player.jumpTo(0.0);
    player.play();
    EXPECT_TRUE(timedOutWaits().isEmpty()) << "the error, not the time limit, ended the wait";
    EXPECT_TRUE(player.isStopped());
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.count() > 0; }, 5000));
    EXPECT_NE(errors.at(0).at(0).toInt(), 0);
    EXPECT_TRUE(errors.at(0).at(1).toString().contains(QStringLiteral("missing.rm")));
}

} // namespace
