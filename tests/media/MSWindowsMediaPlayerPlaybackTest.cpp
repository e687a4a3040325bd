#include "media/MSWindowsMediaPlayer.h"

#include "AudioClipMaker.h"
#include "TempDirGuard.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The player on the real control and audio engine (the silent clock where there is no sound
// device), driven as the application drives it.
TEST(MSWindowsMediaPlayerPlaybackTest, PlaysASegmentFromItsOffsetToOneEnd) {
    TempDirGuard guard;
    const QString clip = QDir(guard.path()).filePath("segment.wma");
    ASSERT_TRUE(AudioClipMaker::toneWma(clip, 1.0));

    MSWindowsMediaPlayer player(false);
    QSignalSpy positions(&player, &IMediaPlayer::positionChanged);
    QSignalSpy ended(&player, &IMediaPlayer::endOfMedia);
    QSignalSpy errors(&player, &IMediaPlayer::error);
    player.setMediaFileUrl(clip);
    EXPECT_NEAR(player.getDuration(), 1.0, 0.1);
    player.jumpTo(0.4);
    player.play();
    EXPECT_TRUE(player.isPlaying());
    ASSERT_TRUE(ended.wait(5000));

    ASSERT_GE(positions.count(), 3);
    double last = 0.4;
    for (const QList<QVariant>& report : positions) {
        EXPECT_GE(report.at(0).toDouble(), last);
        last = report.at(0).toDouble();
    }
    EXPECT_TRUE(player.isStopped());
    EXPECT_DOUBLE_EQ(player.getPosition(), player.getDuration());
    // Gives a second end the time to arrive: none may.
    QTest::qWait(250);
    EXPECT_EQ(ended.count(), 1);
    EXPECT_TRUE(errors.isEmpty());

    player.setMediaFileUrl(QDir(guard.path()).filePath("missing.wma"));
    player.play();
    ASSERT_TRUE(errors.wait(2000));
    EXPECT_NE(errors.at(0).at(0).toInt(), 0);
    EXPECT_EQ(ended.count(), 1);
}

} // namespace
