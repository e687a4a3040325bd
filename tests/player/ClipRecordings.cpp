/*
 * Builds test recordings through RecordingWriter. recordingWithClips writes one AUDIO_STREAM event
 * per clip, each pointing at its own 100-byte media block, and closes with a SLIDES_10 event at
 * the end time. addEventAfterFillers places SLIDES_12 fillers every minute before one chosen
 * event.
 */
#include "ClipRecordings.h"

#include "EventRecordEncoder.h"

#include "events/EventType.h"

RecordingWriter recordingWithClips(const std::vector<Clip>& clips, double end) {
    RecordingWriter writer;
    for (const Clip& clip : clips) {
        // The fill byte is mediaType + 1, so type 0 fills with 1 and type 1 with 2.
        const QByteArray bytes(100, static_cast<char>(clip.mediaType + 1));
        const unsigned offset = writer.addMedia(bytes);
        writer.addEvent(clip.time, EventType::AUDIO_STREAM,
                        EventRecordEncoder::audioStream(clip.mediaType, clip.duration, offset,
                                                        static_cast<quint32>(bytes.size()), ""));
    }
    writer.addEvent(end, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    return writer;
}

void addEventAfterFillers(RecordingWriter& writer, double time, unsigned type,
                          const QByteArray& record) {
    // For a time of 150, fillers land at 60 and 120; for a time of 60 or less, none are written.
    for (double filler = 60.0; filler < time; filler += 60.0) {
        writer.addEvent(filler, EventType::SLIDES_12, EventRecordEncoder::slides12(0, 0));
    }
    writer.addEvent(time, type, record);
}
