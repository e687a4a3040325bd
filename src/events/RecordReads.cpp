/*
 * Wraps the field list's getters so that each read is one expression giving a value of its field's
 * type, starting from 0 or an empty string. It also fetches the media block that a record points
 * to from the event's archive.
 */
#include "events/RecordReads.h"

#include "archive/Archive.h"
#include "events/EventData.h"
#include "events/EventDataFieldList.h"

namespace RecordReads {

unsigned char uint8(EventDataFieldList& fields, int fieldId) {
    unsigned char value = 0;
    fields.getUint(fieldId, value);
    return value;
}

unsigned short uint16(EventDataFieldList& fields, int fieldId) {
    unsigned short value = 0;
    fields.getUint(fieldId, value);
    return value;
}

unsigned uint32(EventDataFieldList& fields, int fieldId) {
    // The value is read as an int and then converted, so all 32 bits of a 4-byte field carry over
    // into the unsigned result.
    int value = 0;
    fields.getUint(fieldId, value);
    return static_cast<unsigned>(value);
}

short int16(EventDataFieldList& fields, int fieldId) {
    short value = 0;
    fields.getInt(fieldId, value);
    return value;
}

QString text(EventDataFieldList& fields, int fieldId) {
    QString value;
    fields.getString(fieldId, value);
    return value;
}

DataBuffer mediaBytes(EventData* eventData, unsigned offset, unsigned size) {
    DataBuffer bytes;
    if (size != 0 && eventData->archive() != nullptr) {
        eventData->archive()->getMediaData(offset, size, bytes);
    }
    return bytes;
}

} // namespace RecordReads
