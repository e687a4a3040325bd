/*
 * Exercises AudioTimeline, which splits a recording's audio into segments and picks a segment and
 * a player for each playback position. Clips become segments on the audio player; gaps, unusable
 * clips and whole silent recordings become segments on the silent player, whose address is the
 * stretch's length in milliseconds (10 s gives "10000"). Selection looks 1.5 s ahead, repositions
 * without reloading inside a segment, and reports each switch of player through the callback. The
 * Timeline fixture builds over a FakeArchive with fake players and records every switch. It clears
 * that record after building, so only later switches are counted.
 */
#include "player/AudioTimeline.h"

#include "ClipRecordings.h"
#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "FakeMediaPlayer.h"
#include "RecordingWriter.h"
#include "TempDirGuard.h"

#include "events/EventType.h"
#include "player/MediaPlayerFactory.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

// A timeline on fake players over a recording written by the test or of the given clips, built
// as for a local file (the extracted clips go to TMPDIR) unless told otherwise.
struct Timeline {
    // Delegates to the writer constructor with a recording made of the given clips and ending at
    // end seconds.
    Timeline(const std::vector<Clip>& clips, double end, bool extractClips = true)
        : Timeline(recordingWithClips(clips, end), extractClips) {}
    // The callback stores every switch as a (previous, current) pair. Switches made while building
    // are cleared so that each step sees only its own.
    explicit Timeline(const RecordingWriter& writer, bool extractClips = true)
        : archive(writer), timeline(players, [this](IMediaPlayer* previous, IMediaPlayer* current) {
              changes.emplace_back(previous, current);
          }) {
        timeline.build(archive, extractClips);
        changes.clear();
    }

    // The fixture's factory makes only fake players, so the cast holds for whichever is current.
    FakeMediaPlayer& current() const {
        return *static_cast<FakeMediaPlayer*>(timeline.currentPlayer());
    }
    // The calls made on the players since the last look.
    QStringList takeCalls() {
        // The silent player's calls come first, then the audio player's, and both logs are
        // emptied; either player may be absent.
        QStringList calls = players.silence ? players.silence->calls : QStringList();
        if (players.audio) {
            calls += players.audio->calls;
            players.audio->calls.clear();
        }
        if (players.silence) {
            players.silence->calls.clear();
        }
        return calls;
    }

    FakeArchive archive;
    FakeMediaPlayerFactory players;
    std::vector<std::pair<IMediaPlayer*, IMediaPlayer*>> changes;
    // Declared last, so it is built after the players and the change list its callback uses, and
    // destroyed before them.
    AudioTimeline timeline;
};

// Silence from 0 to 10 s, a clip from 10 to 15 s and another from 15 to 20 s.
const std::vector<Clip> kTwoClipsAfterSilence = {{10.0, 0, 5}, {15.0, 0, 5}};

TEST(AudioTimeline, SelectionHandsAClipToItsPlayerOnlyWhenTheSegmentChanges) {
    TempDirGuard tmp;
    Timeline t(kTwoClipsAfterSilence, 20.0);
    ASSERT_EQ(t.timeline.segments().size(), 3u);
    const QString clipA = t.timeline.segments()[1].url;
    const QString clipB = t.timeline.segments()[2].url;
    IMediaPlayer* silence = t.players.silence;
    IMediaPlayer* audio = t.players.audio;
    EXPECT_EQ(t.timeline.currentPlayer(), silence);
    // No segment is selected until the first select call, though the silent player is already
    // current.
    EXPECT_EQ(t.timeline.currentSegment(), -1);

    struct Step {
        double position;
        int segment;
        IMediaPlayer* player;
        QStringList calls;
        bool playerChanged;
    };
    // At 8.6 s the clip starting at 10 s is within the 1.5 s look-ahead, so it is loaded and
    // positioned at 0. At 12 s the offset is 12 - 10 = 2. At 14 s the next clip at 15 s is chosen
    // on the same player, so no switch is reported. Returning to 2 s reloads the 10 s silence.
    const Step steps[] = {
        {0.0, 0, silence, {"setMediaFileUrl(10000)", "jumpTo(0)"}, false},
        {3.0, 0, silence, {"jumpTo(3)"}, false}, // same segment: repositioned
        {8.6, 1, audio, {"setMediaFileUrl(" + clipA + ")", "jumpTo(0)"}, true}, // looks ahead
        {12.0, 1, audio, {"jumpTo(2)"}, false},
        {14.0, 2, audio, {"setMediaFileUrl(" + clipB + ")", "jumpTo(0)"}, false}, // same player
        {2.0, 0, silence, {"setMediaFileUrl(10000)", "jumpTo(2)"}, true},
    };
    for (const Step& step : steps) {
        t.changes.clear();
        t.timeline.select(step.position);
        EXPECT_EQ(t.timeline.currentSegment(), step.segment) << step.position;
        EXPECT_EQ(t.timeline.currentPlayer(), step.player) << step.position;
        EXPECT_EQ(t.takeCalls(), step.calls) << step.position;
        EXPECT_EQ(t.changes.size(), step.playerChanged ? 1u : 0u) << step.position;
        // The check on changes keeps a missing switch from indexing an empty list.
        if (step.playerChanged && !t.changes.empty()) {
            EXPECT_EQ(t.changes[0].second, step.player);
            EXPECT_NE(t.changes[0].first, step.player);
        }
    }
}

// A clip that failed plays on the silent clock whenever its segment is selected again; one that
// ended early does so from where it ended, and plays its audio again before that.
TEST(AudioTimeline, ASilencedSegmentPlaysOnTheSilentClockFromWhereItsAudioStopped) {
    TempDirGuard tmp;
    struct Case {
        const char* name;
        double silentFrom;
        double position;
        std::vector<std::pair<double, bool>> selections; // position, on the silent clock
    };
    // A failed clip goes silent from its start at 10 s, so any return to its segment is silent. An
    // early end at 12 s keeps audio before 12 s (11 s plays the clip) and silence from 12 s on. 16
    // s falls in the next clip and returns to audio.
    const Case cases[] = {
        {"failed", 10.0, 11.0, {{11.0, true}, {10.0, true}, {16.0, false}, {10.5, true}}},
        {"ended early", 12.0, 12.0, {{12.5, true}, {16.0, false}, {11.0, false}, {12.0, true}}},
    };
    for (const Case& c : cases) {
        Timeline t(kTwoClipsAfterSilence, 20.0);
        t.timeline.select(c.position);
        t.takeCalls();
        t.changes.clear();
        t.timeline.continueOnSilentClock(c.silentFrom, c.position);
        EXPECT_EQ(t.timeline.currentSegment(), 1) << c.name;
        EXPECT_EQ(t.timeline.currentPlayer(), t.players.silence) << c.name;
        ASSERT_EQ(t.changes.size(), 1u) << c.name;
        // Silence for the whole segment, positioned where the audio stopped.
        EXPECT_EQ(t.takeCalls(), (QStringList{"setMediaFileUrl(5000)",
                                              QStringLiteral("jumpTo(%1)").arg(c.position - 10.0)}))
            << c.name;
        for (const auto& [position, silent] : c.selections) {
            t.timeline.select(position);
            IMediaPlayer* expected = silent ? t.players.silence : t.players.audio;
            EXPECT_EQ(t.timeline.currentPlayer(), expected) << c.name << " at " << position;
            if (silent) {
                EXPECT_EQ(t.current().url, "5000") << c.name << " at " << position;
            }
        }
    }
}

// An archive whose clips cannot be copied out, as when the temporary folder is full.
class ArchiveWithoutRoomForClips : public FakeArchive {
public:
    using FakeArchive::FakeArchive;
    // Every copy fails, whatever the offset, size or file.
    bool saveMediaData(unsigned, unsigned, TempFile&) override { return false; }
};

// Building the timeline copies no clip: each is copied out when its segment is first selected,
// so that the first frame of a long recording does not wait for every clip. A clip that cannot
// be copied leaves its whole segment to the silent clock.
TEST(AudioTimeline, ClipsAreCopiedOutWhenTheirSegmentIsFirstSelected) {
    for (const bool copies : {true, false}) {
        TempDirGuard tmp;
        // Two back-to-back clips, so there is no silent segment and segment 1 starts at 5 s.
        const RecordingWriter writer = recordingWithClips({{0.0, 0, 5}, {5.0, 0, 5}}, 10.0);
        const std::unique_ptr<FakeArchive> archive =
            copies ? std::make_unique<FakeArchive>(writer)
                   : std::make_unique<ArchiveWithoutRoomForClips>(writer);
        FakeMediaPlayerFactory players;
        AudioTimeline timeline(players, [](IMediaPlayer*, IMediaPlayer*) {});
        timeline.build(*archive, true);
        ASSERT_EQ(timeline.segments().size(), 2u) << copies;
        const auto clipSize = [&](int segment) {
            return QFileInfo(timeline.segments()[static_cast<std::size_t>(segment)].url).size();
        };
        // Before any selection neither clip has content; a file that does not exist also reads as
        // size 0.
        EXPECT_EQ(clipSize(0), 0) << copies;
        EXPECT_EQ(clipSize(1), 0) << copies;

        // Both positions fall in segment 1, so the copy is made once and segment 0 stays
        // untouched. Without room the segment falls back to the silent player.
        for (const double position : {5.5, 7.0}) {
            timeline.select(position);
            EXPECT_EQ(clipSize(0), 0) << copies;
            EXPECT_EQ(clipSize(1), copies ? 100 : 0) << copies;
            EXPECT_EQ(timeline.currentPlayer(),
                      copies ? players.audio.data() : players.silence.data())
                << copies << " at " << position;
        }
    }
}

TEST(AudioTimeline, FindMediaSegmentLooksAhead) {
    TempDirGuard tmp;
    Timeline t({{0.0, 0, 10}, {10.0, 0, 10}}, 20.0);
    ASSERT_EQ(t.timeline.segments().size(), 2u);
    // The second segment starts at 10 s, so with the 1.5 s look-ahead 8.5 s is its first position.
    // Positions past the end stay on the last segment.
    EXPECT_EQ(t.timeline.findMediaSegment(8.4), 0);
    EXPECT_EQ(t.timeline.findMediaSegment(8.5), 1);
    EXPECT_EQ(t.timeline.findMediaSegment(100.0), 1);
}

TEST(AudioTimeline, AnEndIsEarlyWhenTheSegmentLastsLongerThanTheLookAhead) {
    TempDirGuard tmp;
    Timeline t(kTwoClipsAfterSilence, 25.0); // silence again from 20 to 25 s
    struct Case {
        double selectAt;
        double endAt;
        bool early;
        bool last;
    };
    // Ends count as early when they come more than 1.5 s before the selected segment's end. For 10
    // to 15 s that limit is 13.5, so 13.4 is early and 13.5 is not. For 15 to 20 s it is 18.5, and
    // for the trailing silence from 20 to 25 s it is 23.5.
    for (const Case& c : {Case{10.0, 13.4, true, false}, Case{10.0, 13.5, false, false},
                          Case{15.0, 18.0, true, false}, Case{22.0, 23.0, true, true},
                          Case{22.0, 23.6, false, true}}) {
        t.timeline.select(c.selectAt);
        EXPECT_EQ(t.timeline.endedEarly(c.endAt), c.early) << c.endAt;
        EXPECT_EQ(t.timeline.isLastSelected(), c.last) << c.selectAt;
    }
}

TEST(AudioTimeline, ThePlayersGoLaterAndTheExtractedClipsWithTheTimeline) {
    TempDirGuard tmp;
    QPointer<FakeMediaPlayer> audio;
    QPointer<FakeMediaPlayer> silence;
    QStringList clips;
    {
        Timeline t(kTwoClipsAfterSilence, 20.0);
        audio = t.players.audio;
        silence = t.players.silence;
        // The clip files already exist once the timeline is built.
        for (const MediaSegment& segment : t.timeline.segments()) {
            if (segment.player == audio) {
                EXPECT_TRUE(QFileInfo::exists(segment.url)) << segment.url.toStdString();
                clips << segment.url;
            }
        }
        ASSERT_EQ(clips.size(), 2);
    }
    for (const QString& clip : clips) {
        // The extracted files go as soon as the timeline is destroyed.
        EXPECT_FALSE(QFileInfo::exists(clip)) << clip.toStdString();
    }
    // The players are left for deferred deletion, so they outlive the timeline until posted
    // deletes are flushed.
    EXPECT_FALSE(audio.isNull());
    EXPECT_FALSE(silence.isNull());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(audio.isNull());
    EXPECT_TRUE(silence.isNull());
}

TEST(AudioTimeline, AStreamedRecordingExtractsNothing) {
    TempDirGuard tmp;
    // Without extraction, clips with no web address are dropped and the whole 20 s becomes one
    // silent stretch.
    Timeline t(kTwoClipsAfterSilence, 20.0, false); // no web addresses: silence throughout
    ASSERT_EQ(t.timeline.segments().size(), 1u);
    EXPECT_EQ(t.timeline.segments()[0].url, "20000");
    EXPECT_TRUE(tmp.files().isEmpty());
}

// A slides record, used here only to give each recording its end time.
const QByteArray kRecord = EventRecordEncoder::slides10(0);

TEST(AudioTimeline, SegmentsOfRecordingsWithoutAudio) {
    struct Case {
        double duration;
        QString url;
    };
    // A recording of 90.5 s gives "90500". One of length zero still gets a 1000 ms silence.
    for (const Case& c : {Case{90.5, "90500"}, Case{0.0, "1000"}}) {
        RecordingWriter writer;
        addEventAfterFillers(writer, c.duration, EventType::SLIDES_10, kRecord);
        Timeline t(writer);
        ASSERT_EQ(t.timeline.segments().size(), 1u);
        EXPECT_EQ(t.timeline.segments()[0].start, 0.0);
        EXPECT_EQ(t.timeline.segments()[0].url, c.url);
        EXPECT_EQ(t.timeline.segments()[0].player, t.players.silence);
        EXPECT_EQ(t.timeline.currentPlayer(), t.timeline.segments()[0].player);
        EXPECT_EQ(t.timeline.currentSegment(), -1);
    }
}

TEST(AudioTimeline, SegmentTable) {
    TempDirGuard tmp;
    struct Expected {
        double start;
        QString silence; // the silent stretch's length, or empty for a clip
    };
    struct Case {
        std::vector<Clip> clips;
        double end;
        std::vector<Expected> segments;
    };
    // These cases show a leading gap of 2.5 s becoming "2500", a gap of 0.5 s between clips
    // becoming "500", and a 59 s clip in a 60 s recording leaving a trailing "1000". A clip longer
    // than the recording adds no trailing silence.
    const Case cases[] = {
        {{{0.0, 0, 5}}, 5.0, {{0.0, ""}}},
        {{{2.5, 0, 5}}, 7.5, {{0.0, "2500"}, {2.5, ""}}},
        {{{10.0, 0, 5}, {15.0, 0, 5}}, 20.0, {{0.0, "10000"}, {10.0, ""}, {15.0, ""}}},
        {{{10.0, 0, 5}, {15.5, 0, 5}},
         20.5,
         {{0.0, "10000"}, {10.0, ""}, {15.0, "500"}, {15.5, ""}}},
        {{{0.0, 0, 59}}, 60.0, {{0.0, ""}, {59.0, "1000"}}},
        {{{0.0, 0, 61}}, 60.0, {{0.0, ""}}},
    };
    for (const Case& c : cases) {
        Timeline t(c.clips, c.end);
        ASSERT_EQ(t.timeline.segments().size(), c.segments.size()) << c.end;
        for (std::size_t i = 0; i < c.segments.size(); ++i) {
            const MediaSegment& segment = t.timeline.segments()[i];
            EXPECT_DOUBLE_EQ(segment.start, c.segments[i].start);
            if (c.segments[i].silence.isEmpty()) {
                // Every clip in these cases uses the .wma format and so plays on the audio player.
                EXPECT_TRUE(segment.url.endsWith(".wma")) << segment.url.toStdString();
                EXPECT_EQ(segment.player, t.players.audio);
            } else {
                EXPECT_EQ(segment.url, c.segments[i].silence);
            }
        }
    }
}

// On the players of the platform's controls.
TEST(AudioTimeline, FirstClipChoosesThePlayerAndClipsAreRemovedWithThePlayer) {
    // The factory makes real players, so the file checks below see actual extracted clips.
    TempDirGuard tmp;
    QStringList clips;
    {
        // The first clip's format selector 1 gives a .rm clip; the second, 0, gives a .wma clip.
        FakeArchive archive(recordingWithClips({{0.0, 1, 5}, {5.0, 0, 5}}, 10.0));
        ControlMediaPlayerFactory players;
        AudioTimeline timeline(players, [](IMediaPlayer*, IMediaPlayer*) {});
        timeline.build(archive, true);
        ASSERT_EQ(timeline.segments().size(), 2u);
        const MediaSegment& real = timeline.segments()[0];
        const MediaSegment& windowsMedia = timeline.segments()[1];
        EXPECT_TRUE(real.url.endsWith(".rm"));
        EXPECT_TRUE(windowsMedia.url.endsWith(".wma"));
        // The first clip's format decides the player, and the later .wma clip shares that same
        // player.
        EXPECT_EQ(real.player, windowsMedia.player);
        EXPECT_STREQ(real.player->metaObject()->className(), "RealPlayer");
        for (const MediaSegment& segment : timeline.segments()) {
            EXPECT_TRUE(QFileInfo::exists(segment.url)) << segment.url.toStdString();
            // 0x0077 covers every group and other permission bit, so the clips are readable and
            // writable by the owner alone.
            EXPECT_EQ(QFileInfo(segment.url).permissions() & 0x0077, 0);
            clips << segment.url;
        }
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(clips.size(), 2);
    for (const QString& clip : clips) {
        // Clips are extracted under TMPDIR, which the guard points at its own folder.
        EXPECT_TRUE(clip.startsWith(tmp.path())) << clip.toStdString();
        EXPECT_FALSE(QFileInfo::exists(clip)) << clip.toStdString();
    }
}

TEST(AudioTimeline, UnusableClipsBecomeSilence) {
    TempDirGuard tmp;
    RecordingWriter writer;
    // The first clip's offset lies past the media data and the second has size 0. Both fall back
    // to silence, merged into one 10 s stretch, and nothing is extracted.
    writer.addEvent(0.0, EventType::AUDIO_STREAM,
                    EventRecordEncoder::audioStream(0, 5, 1000, 100, "")); // past the media data
    writer.addEvent(5.0, EventType::AUDIO_STREAM, EventRecordEncoder::audioStream(0, 5, 0, 0, ""));
    writer.addEvent(10.0, EventType::SLIDES_10, kRecord);
    Timeline t(writer);
    ASSERT_EQ(t.timeline.segments().size(), 1u);
    EXPECT_EQ(t.timeline.segments()[0].url, "10000");
    EXPECT_TRUE(tmp.files().isEmpty());
}

TEST(AudioTimeline, MissingAudioRecordBecomesSilence) {
    TempDirGuard tmp;
    FakeArchive archive(recordingWithClips({{0.0, 0, 5}}, 10.0));
    // With no events available the audio record cannot be read, so the whole 10 s is silent.
    archive.setAvailableEvents(0);
    FakeMediaPlayerFactory players;
    AudioTimeline timeline(players, [](IMediaPlayer*, IMediaPlayer*) {});
    timeline.build(archive, true);
    ASSERT_EQ(timeline.segments().size(), 1u);
    EXPECT_EQ(timeline.segments()[0].url, "10000");
}

TEST(AudioTimeline, StreamedClipUrlsMustBeNetworkAddressesTheAudioEngineOpens) {
    struct Case {
        const char* url;
        bool accepted;
    };
    // Accepted are http, https, rtsp, mmsh and mmst with a host, and scheme case does not matter.
    // Refused are local files and paths, other pseudo-protocol forms, addresses without a host,
    // empty strings, and plain mms.
    for (const Case& c :
         {Case{"http://host/a.wma", true}, Case{"https://host:8443/a.rm?x=1", true},
          Case{"HTTP://host/a.wma", true}, Case{"rtsp://host/a.rm", true},
          Case{"mmsh://host/a.wma", true}, Case{"mmst://host/a.wma", true},
          Case{"file:///etc/passwd", false}, Case{"/tmp/clip.wma", false},
          Case{"concat:a|b", false}, Case{"pipe:0", false}, Case{"subfile:,,start,0,,:/a", false},
          Case{"http:///path", false}, Case{"rtsp://", false}, Case{"http://", false},
          Case{"", false}, Case{"mms://host/a.wma", false}}) {
        EXPECT_EQ(AudioTimeline::isAcceptableClipUrl(c.url), c.accepted) << c.url;
    }

    RecordingWriter writer;
    writer.addEvent(0.0, EventType::AUDIO_STREAM,
                    EventRecordEncoder::audioStream(0, 5, 0, 0, "file:///etc/passwd"));
    writer.addEvent(5.0, EventType::AUDIO_STREAM,
                    EventRecordEncoder::audioStream(0, 5, 0, 0, "http://host/b.wma"));
    writer.addEvent(10.0, EventType::SLIDES_10, kRecord);
    // Built as streamed: the refused file address becomes a 5 s silence, while the http clip keeps
    // its address as given.
    Timeline t(writer, false);
    ASSERT_EQ(t.timeline.segments().size(), 2u);
    EXPECT_EQ(t.timeline.segments()[0].url, "5000");
    EXPECT_EQ(t.timeline.segments()[1].url, "http://host/b.wma");
}

} // namespace
