#include "ClipRecordings.h"

#include "EventRecordEncoder.h"

#include "events/EventType.h"

RecordingWriter recordingWithClips(const std::vector<Clip>& clips, double end) {
    RecordingWriter writer;
    for (const Clip& clip : clips) {
        const QByteArray bytes(100, static_cast<char>(clip.mediaType + 1));
        const unsigned offset = writer.addMedia(bytes);
        writer.addEvent(clip.time, EventType::AUDIO_STREAM,
                        EventRecordEncoder::audioStream(clip.mediaType, clip.duration, offset,
                                                        static_cast<quint32>(bytes.size()), ""));
    }
    writer.addEvent(end, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    return writer;
}
