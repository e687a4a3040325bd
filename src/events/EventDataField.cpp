/*
 * Stores the second argument as the byte size of fixed types or as the counting field's id for
 * counted types. length() gives a field's byte count from that size or from its laid-out range.
 */
#include "events/EventDataField.h"

#include "archive/Assert.h"

EventDataField::EventDataField(Type type, int sizeOrReferent) : type(type) {
    switch (type) {
    case Int:
    case Uint:
        OMBREVIA_ASSERT(type == RawData || (sizeOrReferent >= 1 && sizeOrReferent <= 4));
        size = sizeOrReferent;
        break;
    case RawData:
        size = sizeOrReferent;
        break;
    case VarRawData:
    case StringList:
        OMBREVIA_ASSERT(sizeOrReferent >= -1);
        referent = sizeOrReferent;
        break;
    default:
        OMBREVIA_ASSERT(type == String);
        break;
    }
}

EventDataField::~EventDataField() = default;

int EventDataField::length() const {
    if (type == Int || type == Uint || type == RawData) {
        return size;
    }
    // A field laid out from byte 4 to 9 has 6 bytes; an empty one, with end one below start, has
    // 0.
    return end - start + 1;
}
