/*
 * Turns a recording's AUDIO_STREAM events into an ordered list of segments. Each segment holds a
 * start time, a clip URL or a silence length in milliseconds, and the player that plays it. build
 * walks the events once, filling gaps with silence and merging adjacent silences. select maps a
 * playback position to a segment, fills a pending local clip on demand, and changes the current
 * player through switchTo, which reports every change to the owner. Clips that fail or end early
 * are recorded in m_silentFrom, so later selections of that segment use the silent clock. build
 * must run before select.
 */
#include "player/AudioTimeline.h"

#include "archive/Archive.h"
#include "archive/Assert.h"
#include "archive/DataBuffer.h"
#include "archive/DiagnosticLog.h"
#include "archive/TempFile.h"
#include "audio/MediaLocation.h"
#include "events/EventDataFieldList.h"
#include "events/EventType.h"
#include "events/RecordFields.h"
#include "media/IMediaPlayer.h"
#include "player/MediaPlayerFactory.h"

#include <QFile>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace {

// A stretch of silence as the no-audio clock takes it: its length in whole milliseconds, within
// what the clock can count.
QString millisecondsText(double seconds) {
    // Negative lengths become 0, and lengths beyond int are capped; for example, 2.5 seconds gives
    // "2500".
    const double milliseconds =
        std::clamp(seconds * 1000.0, 0.0, static_cast<double>(std::numeric_limits<int>::max()));
    return QString::number(static_cast<int>(milliseconds));
}

} // namespace

AudioTimeline::AudioTimeline(MediaPlayerFactory& factory, PlayerChanged playerChanged)
    : m_factory(factory), m_playerChanged(std::move(playerChanged)) {}

// The players are deleted later and stop as they go. The audio player lets go of its clip first,
// so that it never opens again one of the clip files removed with the timeline.
AudioTimeline::~AudioTimeline() {
    // Only an extracted local clip's file is removed with the timeline; a streamed recording has
    // no clip files.
    if (m_audioPlayer && !m_clips.empty()) {
        m_audioPlayer->setMediaFileUrl(QString());
    }
}

void AudioTimeline::DeleteLater::operator()(IMediaPlayer* player) const {
    player->deleteLater();
}

void AudioTimeline::build(Archive& archive, bool extractClips) {
    // Kept so that pending clips can be copied out of the media later, on first selection.
    m_archive = &archive;
    m_duration = archive.getDuration();
    // The recording time up to which audio or silence segments already cover the timeline.
    double audioEnd = 0.0;
    const int numEvents = archive.getNumEvents();
    for (int eventNum = 0; eventNum < numEvents; ++eventNum) {
        const IndexEntry* entry = archive.getIndexEntry(eventNum);
        if (entry == nullptr || entry->type != EventType::AUDIO_STREAM) {
            continue;
        }
        AudioStream stream;
        if (!readAudioStream(archive, *entry, stream)) {
            qDebug("WARNING: AUDIO_STREAM %d has no record; its stretch plays without audio",
                   eventNum);
            continue;
        }
        // Only the first readable stream creates the audio player, so its media type is used for
        // every clip.
        createAudioPlayer(stream.mediaType);
        // Fills a gap with silence; for example, a 10-second clip at 0 followed by a clip at 15
        // adds a segment starting at 10 with the length "5000".
        if (entry->time > audioEnd) {
            appendSilence(audioEnd, entry->time);
            audioEnd = entry->time;
        }
        // When the clip is refused, audioEnd stays put, so the next gap's silence starts at the
        // previous end and merges with any silence already there.
        if (appendClip(archive, *entry, stream, extractClips)) {
            audioEnd = entry->time + stream.duration;
        }
    }
    // Silence carries the timeline on from the last clip to the recording's end.
    if (m_duration > audioEnd) {
        appendSilence(audioEnd, m_duration);
    }
    if (m_segments.empty()) {
        // The segment list is empty only if no clip was added and the duration is zero or less; a
        // one-second silent clock is used then.
        m_segments.push_back({0.0, "1000", noAudioPlayer()});
    }
    // The first segment's player becomes current, but m_currentSegment stays -1 until select runs.
    switchTo(m_segments.front().player);
}

bool AudioTimeline::readAudioStream(Archive& archive, const IndexEntry& entry,
                                    AudioStream& stream) {
    DataBuffer record;
    // A missing or empty record makes the caller skip this event.
    if (!archive.getEventData(entry.eventNum, record) || record.size() == 0) {
        return false;
    }
    EventDataFieldList fields;
    // The AUDIO_STREAM field layout is declared before the record is bound to it. The record is
    // unbound again before it goes out of scope.
    EventType::declareFields(EventType::AUDIO_STREAM, fields);
    fields.setData(&record);
    int mediaType = 0;
    int duration = 0;
    int clipOffset = 0;
    int clipLength = 0;
    fields.getUint(AudioStreamField::MediaType, mediaType);
    fields.getUint(AudioStreamField::Duration, duration);
    fields.getUint(AudioStreamField::ClipOffset, clipOffset);
    fields.getUint(AudioStreamField::ClipLength, clipLength);
    fields.getString(AudioStreamField::Url, stream.url);
    fields.setData(nullptr);
    // Values are read as int and reinterpreted as unsigned.
    stream.mediaType = static_cast<unsigned>(mediaType);
    stream.duration = static_cast<unsigned>(duration);
    stream.clipOffset = static_cast<unsigned>(clipOffset);
    stream.clipLength = static_cast<unsigned>(clipLength);
    qCDebug(lcOmbrevia, "AUDIO_STREAM: time=%lf, type=0x%x, length=%lu", entry.time,
            stream.mediaType, static_cast<unsigned long>(stream.duration));
    qCDebug(lcOmbrevia, "AUDIO_STREAM: url=%s",
            stream.url.isNull() ? "null" : stream.url.toUtf8().constData());
    return true;
}

bool AudioTimeline::appendClip(Archive& archive, const IndexEntry& entry, const AudioStream& stream,
                               bool extractClip) {
    QString clip;
    // Local mode checks the clip's bytes against the media. Stream mode checks the URL instead.
    if (extractClip && isInsideMedia(archive, stream)) {
        clip = makeClipFile(stream);
    } else if (extractClip) {
        qDebug("WARNING: the audio clip at %u (%u bytes) lies outside the recording's media; "
               "its stretch plays without audio",
               stream.clipOffset, stream.clipLength);
    } else if (isAcceptableClipUrl(stream.url)) {
        clip = stream.url;
    } else {
        qDebug("WARNING: AUDIO_STREAM %u names no http or https URL; its stretch plays without "
               "audio",
               entry.eventNum);
    }
    if (clip.isEmpty()) {
        return false;
    }
    // The key is the index the segment is about to get. m_clips.back() is the file makeClipFile
    // has just added, since a non-empty clip in this mode only comes from there.
    if (extractClip) {
        m_pendingClips[static_cast<int>(m_segments.size())] = {stream.clipOffset, stream.clipLength,
                                                               m_clips.back().get()};
    }
    m_segments.push_back({entry.time, clip, m_audioPlayer.get()});
    return true;
}

// A clip lies within the media when it is not empty and its last byte can be read.
bool AudioTimeline::isInsideMedia(Archive& archive, const AudioStream& stream) {
    // The sum is done in 64 bits so it cannot wrap; for example, offset 4294967290 plus length 10
    // gives 4294967299, which is beyond unsigned and rejected. A length of 0 is rejected as well.
    const std::uint64_t last = std::uint64_t{stream.clipOffset} + stream.clipLength - 1;
    if (stream.clipLength == 0 || last > std::numeric_limits<unsigned>::max()) {
        return false;
    }
    DataBuffer lastByte;
    // Reads only the clip's last byte; getting one byte back proves the whole range lies within
    // the media.
    archive.getMediaData(static_cast<unsigned>(last), 1, lastByte);
    return lastByte.size() == 1;
}

QString AudioTimeline::makeClipFile(const AudioStream& stream) {
    // Media type 0 gets a .wma file; any other type gets a .rm file.
    auto file = std::make_unique<TempFile>(stream.mediaType == 0 ? ".wma" : ".rm", true);
    // An empty name means no file was made; the empty return makes appendClip refuse the clip.
    if (file->m_name.empty()) {
        return {};
    }
    const QString name = QFile::decodeName(file->m_name.c_str());
    // m_clips owns the file, so the raw pointer kept in PendingClip stays valid for the timeline's
    // lifetime.
    m_clips.push_back(std::move(file));
    return name;
}

// Copies a segment's clip into its file the first time the segment is selected.
void AudioTimeline::extractPendingClip(int segment) {
    const auto pending = m_pendingClips.find(segment);
    if (pending == m_pendingClips.end()) {
        return;
    }
    const PendingClip clip = pending->second;
    // The entry is erased before saving, so a failed copy is not retried on every selection.
    m_pendingClips.erase(pending);
    if (m_archive->saveMediaData(clip.clipOffset, clip.clipLength, *clip.file)) {
        return;
    }
    qDebug("WARNING: the audio clip at %u (%u bytes) could not be extracted; its stretch plays "
           "without audio",
           clip.clipOffset, clip.clipLength);
    // A start time of 0 silences every position in the segment.
    m_silentFrom[segment] = 0.0; // the whole segment
}

// The audio engine decides, so that the player never hands it a URL it would refuse.
bool AudioTimeline::isAcceptableClipUrl(const QString& url) {
    return MediaLocation::isNetworkClip(url);
}

// A stretch without audio; one that follows another (after a clip that cannot play) extends it.
void AudioTimeline::appendSilence(double start, double end) {
    IMediaPlayer* silence = noAudioPlayer();
    // The merged silence is measured from the earlier segment's start. For example, silence from 0
    // to 10, then a refused clip, then a gap up to 20 turns that segment's length into "20000".
    if (!m_segments.empty() && m_segments.back().player == silence) {
        m_segments.back().url = millisecondsText(end - m_segments.back().start);
        return;
    }
    m_segments.push_back({start, millisecondsText(end - start), silence});
}

IMediaPlayer* AudioTimeline::noAudioPlayer() {
    if (!m_noAudioPlayer) {
        // Made on first use and owned with deferred deletion.
        m_noAudioPlayer.reset(m_factory.createNoAudioPlayer().release());
    }
    return m_noAudioPlayer.get();
}

void AudioTimeline::createAudioPlayer(unsigned mediaType) {
    // Only the first call creates a player; later media types are ignored.
    if (!m_audioPlayer) {
        m_audioPlayer.reset(m_factory.createAudioPlayer(mediaType).release());
    }
}

int AudioTimeline::findMediaSegment(double seconds) const {
    // Looks ahead so that the next segment is chosen shortly before it starts. For example,
    // position 8.6 with the next segment at 10 gives 10.1, which selects that next segment.
    const double ahead = seconds + SEGMENT_LOOKAHEAD;
    for (std::size_t i = 0; i + 1 < m_segments.size(); ++i) {
        if (m_segments[i].start <= ahead && ahead < m_segments[i + 1].start) {
            return static_cast<int>(i);
        }
    }
    // Any position not inside a range falls to the last segment. With no segments this returns -1.
    return static_cast<int>(m_segments.size()) - 1;
}

void AudioTimeline::select(double position) {
    const int previous = m_currentSegment;
    m_currentSegment = findMediaSegment(position);
    if (m_currentSegment == -1) {
        OMBREVIA_UNREACHABLE("select() before build(), which always makes a segment");
    }
    // The clip file is filled before its URL is handed to the player.
    extractPendingClip(m_currentSegment);
    const MediaSegment& segment = m_segments[static_cast<std::size_t>(m_currentSegment)];
    const bool silenced = isSilencedAt(m_currentSegment, position);
    IMediaPlayer* player = silenced ? noAudioPlayer() : segment.player;
    // The URL is reloaded only when the segment or the player changes; otherwise the current
    // player just jumps. A silent URL lasts from the segment's start to its end.
    if (m_currentSegment != previous || m_currentPlayer != player) {
        switchTo(player);
        m_currentPlayer->setMediaFileUrl(
            silenced ? millisecondsText(segmentEnd(m_currentSegment) - segment.start)
                     : segment.url);
    }
    // The position is relative to the segment and clamped at 0. A segment picked by look-ahead
    // before it starts plays from 0; for example, position 8.6 in a segment starting at 10 jumps
    // to 0.
    m_currentPlayer->jumpTo(std::max(0.0, position - segment.start));
}

void AudioTimeline::continueOnSilentClock(double silentFrom, double position) {
    const MediaSegment& segment = m_segments[static_cast<std::size_t>(m_currentSegment)];
    const double end = segmentEnd(m_currentSegment);
    qDebug("WARNING: the audio of the segment at %lf stops at %lf; silence until %lf",
           segment.start, silentFrom, end);
    // Recorded so that later selections of this segment stay silent from that time on.
    m_silentFrom[m_currentSegment] = silentFrom;
    switchTo(noAudioPlayer());
    m_currentPlayer->setMediaFileUrl(millisecondsText(end - segment.start));
    m_currentPlayer->jumpTo(std::max(0.0, position - segment.start));
}

bool AudioTimeline::endedEarly(double position) const {
    // For example, with a segment ending at 30 and a clip stopping at 27, the remaining 3 seconds
    // exceed 1.5, so the clip ended early.
    return segmentEnd(m_currentSegment) - position > SEGMENT_LOOKAHEAD;
}

bool AudioTimeline::isLastSelected() const {
    return m_currentSegment + 1 == static_cast<int>(m_segments.size());
}

// A segment lasts until the next one starts, the last one until the recording's end.
double AudioTimeline::segmentEnd(int segment) const {
    const auto next = static_cast<std::size_t>(segment) + 1;
    if (next < m_segments.size()) {
        return m_segments[next].start;
    }
    // The max keeps a last segment that starts after the recording's duration from ending before
    // it begins.
    return std::max(m_duration, m_segments.back().start);
}

bool AudioTimeline::isSilencedAt(int segment, double position) const {
    const auto silent = m_silentFrom.find(segment);
    return silent != m_silentFrom.end() && position >= silent->second;
}

void AudioTimeline::switchTo(IMediaPlayer* player) {
    // No change, so the owner is not notified.
    if (player == m_currentPlayer) {
        return;
    }
    IMediaPlayer* previous = m_currentPlayer;
    m_currentPlayer = player;
    // The callback runs last, after the state is updated, since it may process events.
    m_playerChanged(previous, player);
}
