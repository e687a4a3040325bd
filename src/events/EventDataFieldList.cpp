/*
 * Reads typed fields out of a record through a list of descriptors. Fields are added in order and
 * the record is given with setData(). The first read after either change lays out every field from
 * byte 0 in list order, writing each descriptor's start and end; m_laidOut keeps that layout until
 * the list or the record changes. Counted fields take their byte or string count from an earlier
 * field read big-endian. Readers check type and size, then return big-endian integers, UTF-8 text
 * or raw bytes, throwing through throwRuntimeError on any mismatch.
 */
#include "events/EventDataFieldList.h"

#include "archive/Assert.h"
#include "archive/BigEndian.h"
#include "archive/DataBuffer.h"
#include "archive/RuntimeError.h"

#include <climits>
#include <cstring>

namespace {

[[noreturn]] void throwFieldDoesNotFit(int fieldId) {
    throwRuntimeError(QString("layoutFields(): field %1 does not fit in the record.").arg(fieldId));
}

} // namespace

EventDataFieldList::~EventDataFieldList() = default;

void EventDataFieldList::clearFields() {
    m_fields.clear();
    m_laidOut = false;
}

// A counted field must refer to an earlier field, so its counter is already placed when layout
// reaches it. A VarRawData field with -1 takes the rest of the record.
void EventDataFieldList::addField(const EventDataField& field) {
    const bool counted = field.type == EventDataField::StringList ||
                         (field.type == EventDataField::VarRawData && field.referent != -1);
    if (counted) {
        const bool countedByEarlierField =
            field.referent >= 0 && field.referent < static_cast<int>(m_fields.size());
        OMBREVIA_ASSERT(countedByEarlierField);
    }
    m_fields.push_back(field);
    m_laidOut = false;
}

// Reads use the record through this pointer, so it must stay alive while they run.
void EventDataFieldList::setData(DataBuffer* record) {
    m_data = record;
    m_laidOut = false;
}

EventDataField EventDataFieldList::getField(int fieldId) const {
    return fieldAt(fieldId);
}

// out is reset first, so a throw leaves it empty. out.data points into the record rather than at a
// copy.
void EventDataFieldList::getRawFieldData(int fieldId, RawField& out) {
    out = RawField();
    const EventDataField& field = fieldAt(fieldId);
    if (m_data == nullptr) {
        throwRuntimeError("getRawFieldData(): fieldId out of bounds.");
    }
    layoutFields();
    out.data = m_data->data() == nullptr ? nullptr : m_data->data() + field.start;
    out.length = static_cast<unsigned>(field.length());
}

// An empty field, or a record without data, leaves out cleared.
void EventDataFieldList::getRawData(int fieldId, DataBuffer& out) {
    RawField raw;
    getRawFieldData(fieldId, raw);
    out.clear();
    if (raw.data != nullptr && raw.length != 0) {
        out.setData(raw.data, raw.length);
    }
}

// The extra zero byte lets the copy be read as a C string.
void EventDataFieldList::getRawDataTerminated(int fieldId, DataBuffer& out) {
    getRawData(fieldId, out);
    out.append(DataBuffer('\0'));
}

// A 1-byte value is sign-extended. Two bytes are read unsigned, then reinterpreted, so 0xFF 0xFE
// gives -2.
void EventDataFieldList::getInt(int fieldId, short& value) {
    value = 0;
    const EventDataField& field = fieldAt(fieldId);
    if (field.type != EventDataField::Int) {
        throwRuntimeError("getInt(): the field is not of type Int.");
    }
    if (field.size < 1 || field.size > 2) {
        throwRuntimeError("getInt(fieldId, short): data's size is not between 1 and 2, inclusive.");
    }
    RawField raw;
    getRawFieldData(fieldId, raw);
    if (raw.length == 1) {
        value = static_cast<signed char>(raw.data[0]);
    } else {
        value =
            static_cast<short>(static_cast<unsigned short>(readBigEndianUnsigned(2, raw.data, 0)));
    }
}

void EventDataFieldList::getUint(int fieldId, int& value) {
    value = 0;
    const EventDataField& field = uintField(fieldId);
    if (field.size < 1 || field.size > 4) {
        throwRuntimeError("getUint(): data's size is not between 1 and 4, inclusive.");
    }
    // A 4-byte value keeps its 32-bit pattern; callers take it as unsigned.
    value = static_cast<int>(fixedFieldValue(fieldId));
}

void EventDataFieldList::getUint(int fieldId, unsigned short& value) {
    value = 0;
    const EventDataField& field = uintField(fieldId);
    if (field.size < 1 || field.size > 2) {
        throwRuntimeError(
            "getUint(fieldId, short): data's size is not between 1 and 2, inclusive.");
    }
    value = static_cast<unsigned short>(fixedFieldValue(fieldId));
}

void EventDataFieldList::getUint(int fieldId, unsigned char& value) {
    value = 0;
    const EventDataField& field = uintField(fieldId);
    if (field.size != 1) {
        throwRuntimeError("getUint(fieldId, char): data's size is not 1.");
    }
    value = static_cast<unsigned char>(fixedFieldValue(fieldId));
}

// QString::fromUtf8() on a plain pointer stops at the first NUL, which is the field's own
// terminator or the one appended.
void EventDataFieldList::getString(int fieldId, QString& value) {
    DataBuffer text;
    getRawDataTerminated(fieldId, text);
    value = QString::fromUtf8(reinterpret_cast<const char*>(text.data()));
}

// The count is read as an unsigned short, so the counting field must be a 1- or 2-byte Uint or
// this throws. Strings are appended, and earlier entries in values are kept.
void EventDataFieldList::getStringList(int fieldId, std::vector<QString>& values) {
    RawField raw;
    getRawFieldData(fieldId, raw);
    unsigned short count = 0;
    getUint(m_fields[fieldId].referent, count);

    // Cuts at most count strings and never reads past the field: a record that ended early
    // yields fewer strings, the last one possibly without its NUL.
    std::vector<QString> cut;
    const auto* cursor = reinterpret_cast<const char*>(raw.data);
    const char* fieldEnd = cursor == nullptr ? nullptr : cursor + raw.length;
    while (cut.size() < count && cursor != fieldEnd) {
        const auto* nul = static_cast<const char*>(std::memchr(cursor, 0, fieldEnd - cursor));
        const char* stringEnd = nul == nullptr ? fieldEnd : nul;
        cut.push_back(QString::fromUtf8(cursor, stringEnd - cursor));
        cursor = nul == nullptr ? fieldEnd : nul + 1;
    }
    values.insert(values.end(), cut.begin(), cut.end());
}

// The size check keeps int positions from overflowing. Each layout step returns the first byte
// after its field. Bytes left after the last field are allowed.
void EventDataFieldList::layoutFields() {
    if (m_laidOut || m_data == nullptr) {
        return;
    }
    if (m_data->size() > static_cast<unsigned>(INT_MAX)) {
        throwRuntimeError("layoutFields(): the record is too large.");
    }
    int pos = 0;
    for (int fieldId = 0; fieldId < static_cast<int>(m_fields.size()); ++fieldId) {
        switch (m_fields[fieldId].type) {
        case EventDataField::Int:
        case EventDataField::Uint:
        case EventDataField::RawData:
            pos = layoutFixedField(fieldId, pos);
            break;
        case EventDataField::String:
            pos = layoutString(fieldId, pos);
            break;
        case EventDataField::VarRawData:
            pos = layoutVarRawData(fieldId, pos);
            break;
        case EventDataField::StringList:
            pos = layoutStringList(fieldId, pos);
            break;
        }
    }
    m_laidOut = true;
}

// The unsigned cast turns a negative id into a huge one, so one comparison rejects both ends.
const EventDataField& EventDataFieldList::fieldAt(int fieldId) const {
    if (static_cast<unsigned>(fieldId) >= m_fields.size()) {
        throwRuntimeError("getRawFieldData(): fieldId out of bounds.");
    }
    return m_fields[fieldId];
}

const EventDataField& EventDataFieldList::uintField(int fieldId) const {
    const EventDataField& field = fieldAt(fieldId);
    if (field.type != EventDataField::Uint) {
        throwRuntimeError("getUint(): the field is not of type Uint.");
    }
    return field;
}

// The length is the field's fixed size, which each caller has checked to be 1 to 4.
unsigned EventDataFieldList::fixedFieldValue(int fieldId) {
    RawField raw;
    getRawFieldData(fieldId, raw);
    return readBigEndianUnsigned(static_cast<int>(raw.length), raw.data, 0);
}

// The counter must already be laid out. Its 1 to 4 bytes are read big-endian, so 0x01 0x00 gives
// 256. Any other length, such as a String counter's, gives 0.
unsigned EventDataFieldList::referentValue(const EventDataField& field) const {
    const EventDataField& counter = m_fields[field.referent];
    const int length = counter.length();
    if (length < 1 || length > 4) {
        return 0;
    }
    return readBigEndianUnsigned(length, m_data->data(), counter.start);
}

// A size of -1 or one past the record's end throws. In a 10-byte record, a 4-byte field at byte 8
// throws.
int EventDataFieldList::layoutFixedField(int fieldId, int pos) {
    EventDataField& field = m_fields[fieldId];
    const int remaining = static_cast<int>(m_data->size()) - pos;
    if (field.size < 0 || field.size > remaining) {
        throwFieldDoesNotFit(fieldId);
    }
    field.start = pos;
    field.end = pos + field.size - 1;
    return pos + field.size;
}

// The field includes its NUL: "ab" plus NUL at byte 3 spans bytes 3 to 5, and the next field
// starts at 6. A string without a NUL throws.
int EventDataFieldList::layoutString(int fieldId, int pos) {
    EventDataField& field = m_fields[fieldId];
    const int recordSize = static_cast<int>(m_data->size());
    const void* nul =
        pos < recordSize ? std::memchr(m_data->data() + pos, 0, recordSize - pos) : nullptr;
    if (nul == nullptr) {
        throwRuntimeError("DataBuffer::operator [index] : index out of range.");
    }
    field.start = pos;
    field.end = static_cast<int>(static_cast<const unsigned char*>(nul) - m_data->data());
    return field.end + 1;
}

// A count of 0 gives end = start - 1 and length 0. A count beyond the record's end throws.
int EventDataFieldList::layoutVarRawData(int fieldId, int pos) {
    EventDataField& field = m_fields[fieldId];
    const int recordSize = static_cast<int>(m_data->size());
    int count = recordSize - pos;
    if (field.referent != -1) {
        const unsigned counted = referentValue(field);
        if (counted > static_cast<unsigned>(count)) {
            throwFieldDoesNotFit(fieldId);
        }
        count = static_cast<int>(counted);
    }
    field.start = pos;
    field.end = pos + count - 1;
    return pos + count;
}

// Walks past up to count NULs but stops at the record's end, so a short record yields a shorter
// field instead of a throw. For count 2 and "a", NUL, "bc", NUL from byte 0, the field spans bytes
// 0 to 4.
int EventDataFieldList::layoutStringList(int fieldId, int pos) {
    EventDataField& field = m_fields[fieldId];
    const unsigned count = referentValue(field);
    if (count < 1) {
        throwRuntimeError("StringList must have at least 1 string");
    }
    const int recordSize = static_cast<int>(m_data->size());
    int cursor = pos;
    for (unsigned found = 0; found < count && cursor < recordSize; ++found) {
        const void* nul = std::memchr(m_data->data() + cursor, 0, recordSize - cursor);
        cursor =
            nul == nullptr
                ? recordSize
                : static_cast<int>(static_cast<const unsigned char*>(nul) - m_data->data()) + 1;
    }
    field.start = pos;
    field.end = cursor - 1;
    return cursor;
}
