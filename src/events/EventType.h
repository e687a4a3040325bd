#pragma once

#include "events/EventDataField.h"

#include <vector>

class EventDataFieldList;

// The event type codes of a recording's index (6 bits), their names, record layouts and media
// references.
// Codes not listed have neither name nor layout; their events are ignored.
class EventType {
public:
    enum Code {
        CONFERENCE_INFO = 1,
        CONTENT_ALLOCATE = 6,
        CONTENT_DEALLOCATE = 7,
        CONTENT_SHOW = 8,
        SLIDE_DECK = 9,
        SLIDES_10 = 10,
        SLIDE_IMAGE = 11,
        SLIDES_12 = 12,
        SLIDE_SHOW = 13,
        AUDIO_STREAM = 14,
        APPSHARE_RESET = 15,
        APPSHARE_FRAME = 16,
        APPSHARE_UPDATE = 17,
        APPSHARE_PALETTE = 18,
        APPSHARE_POINTER = 20,
        ANNOTATION_IMAGE = 22,
        ANNOTATION_SHAPE = 23,
        ANNOTATION_TEXT = 24,
        ANNOTATION_MOVE = 26,
        ANNOTATION_CANVAS_SIZE = 27,
        ANNOTATION_DELETE = 28,
        ANNOTATION_CLEAR = 29
    };

    // Where a record names a block of media data that showing it needs: the byte positions of
    // the block's offset (4 bytes) and length (3 bytes) and of the byte whose value 0xFF says that
    // the record names none (-1 when it has no such byte), all after fixed-size fields only and
    // taken from the layout; recordBytes is the least a record must hold for all of them.
    struct MediaReference {
        int offsetAt;
        int lengthAt;
        int noneMarkerAt;
        int recordBytes;
    };

    static bool isKnown(int code);
    // The code's name, or "UNKNOWN" for a code without one.
    static const char* name(int code);
    // The record's field descriptors in fieldId order, the positions RecordFields.h names; empty
    // for a code without a layout.
    static const std::vector<EventDataField>& layout(int code);
    // The code's media reference, or null when its records name no block that way.
    static const MediaReference* mediaReference(int code);
    // The first byte of the field, which only fixed-size fields of the code's layout precede.
    static int fixedFieldStart(int code, int fieldId);
    // Makes fields the reader of the code's records: its descriptors replaced by the layout.
    static void declareFields(int code, EventDataFieldList& fields);
};
