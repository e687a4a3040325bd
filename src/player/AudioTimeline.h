#pragma once

#include "player/MediaSegment.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class Archive;
class IMediaPlayer;
struct IndexEntry;
class MediaPlayerFactory;
class TempFile;

// The audio timeline of a recording: one segment per audio clip, played by the recording's one
// audio player, and segments without audio before, between and after the clips, played by the
// silent clock. It owns the players, made by the factory it is given, and the clips extracted
// from a local recording (temporary files removed with the timeline). One segment at a time is
// selected; its player is the current player, whose position is the recording's clock. A local
// clip's file is made when the timeline is built and filled when its segment is first selected,
// so that opening a long recording does not copy every clip before the first frame.
//
// A call into a media player may process events (a player waiting for its control), and the
// timeline's owner may be destroyed meanwhile; every such call is the last thing an operation
// here does.
class AudioTimeline {
public:
    static constexpr double SEGMENT_LOOKAHEAD = 1.5;

    // Told when the current player changes (previous is null the first time), so that the owner
    // moves its connections from one player to the other.
    using PlayerChanged = std::function<void(IMediaPlayer* previous, IMediaPlayer* current)>;

    AudioTimeline(MediaPlayerFactory& factory, PlayerChanged playerChanged);
    ~AudioTimeline();

    AudioTimeline(const AudioTimeline&) = delete;
    AudioTimeline& operator=(const AudioTimeline&) = delete;

    // Builds the segments from the recording's AUDIO_STREAM events and makes the first
    // segment's player the current one; no segment is selected yet. A local recording's clips
    // are extracted into temporary files, each on its segment's first selection (the archive
    // must outlive the timeline); a streamed recording's clips are its web addresses.
    void build(Archive& archive, bool extractClips);
    // The segment to play at the recording position, looking ahead; -1 without segments.
    int findMediaSegment(double seconds) const;
    // Selects the segment for the position and positions its player there; a new segment's
    // clip is handed to its player first. A clip that cannot be extracted leaves its segment
    // silent.
    void select(double position);
    // The selected segment plays on the silent clock from silentFrom on (its clip failed or
    // ended early); the silent clock is made current and positioned, not started.
    void continueOnSilentClock(double silentFrom, double position);
    // The selected clip ended more than the look-ahead before its segment's end.
    bool endedEarly(double position) const;
    bool isLastSelected() const;

    const std::vector<MediaSegment>& segments() const { return m_segments; }
    int currentSegment() const { return m_currentSegment; }
    IMediaPlayer* currentPlayer() const { return m_currentPlayer; }
    IMediaPlayer* audioPlayer() const { return m_audioPlayer.get(); }

    // Whether a clip URL named by a recording may be handed to an audio player: only an
    // absolute URL with a host and a network scheme the audio engine opens (http, https, rtsp,
    // mmsh, mmst).
    static bool isAcceptableClipUrl(const QString& url);

private:
    // A player may be in the middle of a call that processes events when the timeline goes:
    // it is deleted once control is back in the event loop.
    struct DeleteLater {
        void operator()(IMediaPlayer* player) const;
    };
    using OwnedPlayer = std::unique_ptr<IMediaPlayer, DeleteLater>;

    struct AudioStream {
        unsigned mediaType = 0;
        unsigned duration = 0;
        unsigned clipOffset = 0;
        unsigned clipLength = 0;
        QString url;
    };

    static bool readAudioStream(Archive& archive, const IndexEntry& entry, AudioStream& stream);
    IMediaPlayer* noAudioPlayer();
    void createAudioPlayer(unsigned mediaType);
    void appendSilence(double start, double end);
    bool appendClip(Archive& archive, const IndexEntry& entry, const AudioStream& stream,
                    bool extractClip);
    // A clip to be copied out of the recording's media into its file when first needed.
    struct PendingClip {
        unsigned clipOffset = 0;
        unsigned clipLength = 0;
        TempFile* file = nullptr;
    };

    static bool isInsideMedia(Archive& archive, const AudioStream& stream);
    QString makeClipFile(const AudioStream& stream);
    void extractPendingClip(int segment);
    double segmentEnd(int segment) const;
    bool isSilencedAt(int segment, double position) const;
    void switchTo(IMediaPlayer* player);

    MediaPlayerFactory& m_factory;
    PlayerChanged m_playerChanged;
    OwnedPlayer m_audioPlayer;
    OwnedPlayer m_noAudioPlayer;
    IMediaPlayer* m_currentPlayer = nullptr;
    std::vector<MediaSegment> m_segments;
    int m_currentSegment = -1;
    double m_duration = 0.0;
    // Audio segments whose clip failed or ended early: from that recording time on they play on
    // the silent clock.
    std::map<int, double> m_silentFrom;
    std::vector<std::unique_ptr<TempFile>> m_clips;
    Archive* m_archive = nullptr;
    std::map<int, PendingClip> m_pendingClips;
};
