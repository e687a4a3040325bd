#pragma once

// One field descriptor of a record layout. Lists of descriptors lay records out; each
// descriptor also holds where its field lies in the record laid out last.
class EventDataField {
public:
    enum Type {
        Int,        // signed big-endian integer of 1 to 4 bytes
        Uint,       // unsigned big-endian integer of 1 to 4 bytes
        String,     // UTF-8 text and its NUL
        RawData,    // a fixed number of bytes
        VarRawData, // as many bytes as an earlier field says, or the rest of the record
        StringList  // as many NUL-terminated strings as an earlier field says
    };

    // sizeOrReferent: the byte size of Int, Uint and RawData; the fieldId of the counting
    // field of VarRawData and StringList (-1: the rest of the record); ignored for String.
    EventDataField(Type type, int sizeOrReferent);
    EventDataField(const EventDataField&) = default;
    EventDataField& operator=(const EventDataField&) = default;
    virtual ~EventDataField();

    // The field's byte count: its size when fixed, else as laid out.
    int length() const;

    Type type;
    int start = 0;     // first byte in the record
    int end = 0;       // last byte in the record, inclusive
    int referent = -1; // fieldId of the counting field, or -1
    int size = -1;     // byte size of a fixed field, or -1
};
