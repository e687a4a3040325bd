#pragma once

#include "archive/DataBuffer.h"

#include <QString>

class EventData;
class EventDataFieldList;

// Field reads as the handlers use them, each giving the value in the unsigned or signed type of
// its field, and the media bytes a record refers to.
namespace RecordReads {

unsigned char uint8(EventDataFieldList& fields, int fieldId);
unsigned short uint16(EventDataFieldList& fields, int fieldId);
// A 3- or 4-byte unsigned field.
unsigned uint32(EventDataFieldList& fields, int fieldId);
short int16(EventDataFieldList& fields, int fieldId);
QString text(EventDataFieldList& fields, int fieldId);

// The `size` bytes at `offset` of the event's media data, or an empty buffer when the recording
// does not hold them (or size is 0, when nothing is read).
DataBuffer mediaBytes(EventData* eventData, unsigned offset, unsigned size);

} // namespace RecordReads
