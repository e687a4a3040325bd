#pragma once

#include "RecordingWriter.h"

#include <QtGlobal>

#include <vector>

// An audio clip of a test recording: its AUDIO_STREAM event's time, media type and nominal
// duration in seconds. Its media data are 100 bytes that no decoder takes.
struct Clip {
    double time;
    quint8 mediaType;
    quint32 duration;
};

// A recording of the given clips whose last event, at end, sets its duration.
RecordingWriter recordingWithClips(const std::vector<Clip>& clips, double end);

// Adds to an empty recording an event at a time that may lie more than 63.9 s after the start,
// with events of a type that changes nothing every minute before it.
void addEventAfterFillers(RecordingWriter& writer, double time, unsigned type,
                          const QByteArray& record);
