// The player's readers of a recording's records, fed a sequence of events built from the input
// (see EventSequence.h): PresentationIndexBuilder makes the index list from the content and slide
// records, and AudioTimeline the audio segments from the audio records, once for a local
// recording (each clip extracted from the media when its segment is selected) and once for a
// streamed one (each clip by its URL).
// Beyond the sanitizers' checks: every line of the index list is reachable through its model and
// lies within the recording, the sections are in time order and each line comes at or after its
// section, with at most three lines an event and one a minute besides; the segments start at 0 and
// in order within the recording, every local clip extracted lies inside the media, and every
// streamed clip is a URL the audio engine opens over the network only. A record the field reader
// rejects raises std::runtime_error, the program's reaction to a corrupt record (the error box),
// which the target takes.
#include "EventSequence.h"
#include "FuzzEnvironment.h"
#include "FuzzInput.h"
#include "SequenceArchive.h"

#include "audio/MediaLocation.h"
#include "media/IMediaPlayer.h"
#include "player/AudioTimeline.h"
#include "player/MediaPlayerFactory.h"
#include "player/PresentationIndexBuilder.h"
#include "player/PresentationIndexModel.h"

#include <QCoreApplication>
#include <QUrl>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace {

// A player that does nothing: the timeline's calls into its players play no part here.
class IdlePlayer : public IMediaPlayer {
public:
    void setVolume(int) override {}
    void setMuted(bool) override {}
    double getPosition() override { return 0.0; }
    void setAutoStart(bool) override {}
    void setMediaFileUrl(const QString&) override {}
    void play() override {}
    void play(const QString&) override {}
    void stop() override {}
    void pause() override {}
    bool isPlaying() override { return false; }
    bool isPaused() override { return false; }
    bool isStopped() override { return true; }
    void jumpTo(double) override {}
    int getBufferingProgress() override { return 100; }
    int getErrorCode() override { return 0; }
    QString getErrorDescription() override { return {}; }
    double getDuration() override { return 0.0; }
};

class IdlePlayers : public MediaPlayerFactory {
public:
    std::unique_ptr<IMediaPlayer> createAudioPlayer(unsigned) override {
        return std::make_unique<IdlePlayer>();
    }
    std::unique_ptr<IMediaPlayer> createNoAudioPlayer() override {
        return std::make_unique<IdlePlayer>();
    }
};

// Lines are not checked in time order among themselves: a slide shown on a content already
// shown as a shared screen or whiteboard gets its line after that content's minute marks, which
// may come later (see fuzz/README.md).
void checkIndexList(SequenceArchive& archive) {
    PresentationIndexModel model;
    PresentationIndexBuilder builder(model);
    try {
        builder.build(&archive);
    } catch (const std::runtime_error&) {
        return;
    }
    const double duration = archive.getDuration();
    const auto events = static_cast<double>(archive.getNumEvents());
    FUZZ_CHECK(model.itemCount() <= 3 * events + duration / 60.0 + 1);
    double previousSection = 0.0;
    for (int item = 0; item < model.itemCount(); ++item) {
        const QModelIndex index = model.indexOfItem(item);
        FUZZ_CHECK(model.itemAt(index) == item);
        const double time = builder.itemTime(item);
        FUZZ_CHECK(time >= 0.0 && time <= duration);
        if (!index.parent().isValid()) {
            FUZZ_CHECK(time >= previousSection);
            previousSection = time;
        } else {
            FUZZ_CHECK(time >= builder.itemTime(model.itemAt(index.parent())));
        }
    }
}

bool isNetworkUrl(const QString& clip) {
    const MediaLocation location(clip);
    const QUrl url(QString::fromUtf8(location.ffmpegUrl()));
    const QStringList schemes{"http", "https", "rtsp", "mmsh", "mmst"};
    return location.kind() == MediaLocation::Kind::Network && url.isValid() &&
           !url.host().isEmpty() && schemes.contains(url.scheme()) &&
           !location.protocolWhitelist().split(',').contains("file");
}

// A local clip is a temporary file, a streamed one a network URL.
bool isPlayableClip(const QString& clip, bool extracted) {
    if (extracted) {
        return MediaLocation(clip).kind() == MediaLocation::Kind::LocalFile;
    }
    return isNetworkUrl(clip);
}

void checkSegments(const AudioTimeline& timeline, double duration, bool extractClips) {
    const std::vector<MediaSegment>& segments = timeline.segments();
    FUZZ_CHECK(!segments.empty() && segments.front().start == 0.0);
    double previous = 0.0;
    for (const MediaSegment& segment : segments) {
        FUZZ_CHECK(segment.start >= previous && segment.start <= duration);
        previous = segment.start;
        FUZZ_CHECK(segment.player != timeline.audioPlayer() ||
                   isPlayableClip(segment.url, extractClips));
    }
}

void buildAndSelect(AudioTimeline& timeline, SequenceArchive& archive, bool extractClips) {
    try {
        timeline.build(archive, extractClips);
    } catch (const std::runtime_error&) {
        return;
    }
    checkSegments(timeline, archive.getDuration(), extractClips);
    // Selecting a segment extracts its clip, which the archive checks lies in the media.
    for (const MediaSegment& segment : timeline.segments()) {
        timeline.select(std::max(0.0, segment.start - AudioTimeline::SEGMENT_LOOKAHEAD));
    }
}

void checkTimeline(SequenceArchive& archive, bool extractClips) {
    IdlePlayers players;
    {
        AudioTimeline timeline(players, [](IMediaPlayer*, IMediaPlayer*) {});
        buildAndSelect(timeline, archive, extractClips);
    }
    // The players go once control is back in the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const EventSequence sequence(input);
    SequenceArchive archive(sequence);
    checkIndexList(archive);
    checkTimeline(archive, true);
    checkTimeline(archive, false);
    return 0;
}
