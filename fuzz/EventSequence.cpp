/*
 * Turns a fuzz input into media bytes and a list of events, and turns such a list back into an
 * input. The constructor reads the media, then each event's header bytes, and passes the rest of
 * the input to recordFrom, which builds the record one field at a time from the type's layout.
 * encode walks the events in order and skips any whose record fails layoutFields, as laysOut
 * checks. For each kept event it writes a header, then fieldsOf, which cuts the field bytes out
 * through a real field list.
 */
#include "EventSequence.h"

#include "FuzzEnvironment.h"

#include "archive/BigEndian.h"

#include "events/EventDataField.h"
#include "events/EventDataFieldList.h"
#include "events/EventType.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr std::uint8_t kTypeMask = 0x3F;
constexpr std::uint8_t kCutFlag = 0x40;
constexpr double kTimeUnit = 0.1;
// Three bytes give a media length below 1 << 24, which encode checks before writing.
constexpr int kMediaLengthBytes = 3;

using Bytes = std::vector<std::uint8_t>;

// Bytes up to and including a NUL; the NUL is added when the input ends first.
void appendString(Bytes& record, FuzzInput& input) {
    while (!input.empty()) {
        const std::uint8_t byte = input.takeByte();
        record.push_back(byte);
        if (byte == 0) {
            return;
        }
    }
    // Reached only when the input ran out before a NUL, so the string still ends inside the
    // record.
    record.push_back(0);
}

// Takes fewer than count bytes when the input runs short, so a fixed field can end up partial;
// valueAt then reads it as 0.
void appendTaken(Bytes& record, FuzzInput& input, std::size_t count) {
    std::size_t taken = 0;
    const std::uint8_t* bytes = input.takeBytes(count, taken);
    record.insert(record.end(), bytes, bytes + taken);
}

// The big-endian value of a fixed field already in the record; 0 when it is not there whole or
// the id names no earlier field.
unsigned valueAt(const Bytes& record, const std::vector<int>& starts,
                 const std::vector<EventDataField>& layout, int fieldId) {
    if (fieldId < 0 || fieldId >= static_cast<int>(starts.size())) {
        return 0;
    }
    const int size = layout[static_cast<std::size_t>(fieldId)].size;
    const int start = starts[static_cast<std::size_t>(fieldId)];
    // A count field outside 1 to 4 bytes, or cut short, counts as absent: a 2-byte field at start
    // 5 in a 6-byte record gives 0.
    if (size < 1 || size > 4 || start + size > static_cast<int>(record.size())) {
        return 0;
    }
    return readBigEndianUnsigned(size, record.data(), start);
}

// Writes the low `bytes` bytes, most significant first, and drops higher bits: 0x1234 with 1 byte
// gives 0x34. This is why callers clamp to 255 before writing a single byte.
QByteArray bigEndian(unsigned value, int bytes) {
    QByteArray out;
    for (int i = bytes - 1; i >= 0; --i) {
        out.append(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
    return out;
}

// A type without a layout always passes; otherwise a runtime_error from layoutFields means the
// record does not fit its layout.
bool laysOut(int type, const DataBuffer& record) {
    if (EventType::layout(type).empty()) {
        return true;
    }
    DataBuffer laidOut(record);
    EventDataFieldList fields;
    EventType::declareFields(type, fields);
    fields.setData(&laidOut);
    try {
        fields.layoutFields();
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

// The record's fields as the input gives them; the record must lay out.
QByteArray fieldsOf(int type, const DataBuffer& record) {
    const std::vector<EventDataField>& layout = EventType::layout(type);
    if (layout.empty()) {
        // Mirrors recordFrom's length byte: at most 255 bytes are written, and a longer record is
        // cut to its first 255.
        return bigEndian(std::min(record.size(), 255u), 1) +
               QByteArray(reinterpret_cast<const char*>(record.data()),
                          static_cast<int>(std::min(record.size(), 255u)));
    }
    DataBuffer laidOut(record);
    EventDataFieldList fields;
    EventType::declareFields(type, fields);
    fields.setData(&laidOut);
    // Can throw; encode calls this only after laysOut has accepted the record.
    fields.layoutFields();
    QByteArray out;
    for (int id = 0; id < static_cast<int>(layout.size()); ++id) {
        const EventDataField field = fields.getField(id);
        const QByteArray bytes(reinterpret_cast<const char*>(record.data()) + field.start,
                               field.length());
        // Only a VarRawData field with no referent gets an explicit 2-byte length, matching
        // recordFrom's takeBigEndian(2). A field whose length comes from a referent is sized by
        // the counting field already written.
        if (field.type == EventDataField::VarRawData && field.referent == -1) {
            out += bigEndian(static_cast<unsigned>(bytes.size()), 2);
        }
        out += bytes;
    }
    return out;
}

} // namespace

EventSequence::EventSequence(FuzzInput& input) {
    std::size_t mediaSize = 0;
    // The 3-byte length allows up to 16777215 bytes, and takeBytes returns fewer when the input is
    // shorter.
    const std::uint8_t* media = input.takeBytes(input.takeBigEndian(kMediaLengthBytes), mediaSize);
    m_media = QByteArray(reinterpret_cast<const char*>(media), static_cast<int>(mediaSize));
    double time = 0.0;
    while (!input.empty()) {
        const std::uint8_t typeByte = input.takeByte();
        // With the flag set, the limit is the next byte (0 to 255); without it, the limit is
        // 0x100.
        const unsigned cut = (typeByte & kCutFlag) != 0 ? input.takeByte() : 0x100u;
        // Times build up in ticks of 0.1 s, so each gap is 0 to 25.5 s: bytes 3 then 10 give times
        // 0.3 and 1.3.
        time += input.takeByte() * kTimeUnit;
        const unsigned supersededAfter = input.takeByte();
        Event event;
        event.entry.type = typeByte & kTypeMask;
        event.entry.time = time;
        event.entry.eventNum = static_cast<unsigned>(m_events.size());
        // 0 means no superseding event; otherwise this is a later index, so event 2 with a byte of
        // 3 gives 5.
        event.entry.supersededBy =
            supersededAfter == 0 ? 0 : event.entry.eventNum + supersededAfter;
        // The whole record is taken from the input before the cut, so the next event starts at the
        // same input byte whatever the cut is.
        event.record = recordFrom(static_cast<int>(event.entry.type), input);
        if (event.record.size() > cut) {
            event.record.resize(cut);
        }
        // The index entry's size is the size after the cut.
        event.entry.size = event.record.size();
        m_events.push_back(std::move(event));
    }
}

DataBuffer EventSequence::recordFrom(int type, FuzzInput& input) {
    const std::vector<EventDataField>& layout = EventType::layout(type);
    Bytes record;
    if (layout.empty()) {
        // A type without a layout takes a length byte and then up to that many bytes.
        appendTaken(record, input, input.takeByte());
        return DataBuffer(record.data(), static_cast<unsigned>(record.size()));
    }
    std::vector<int> starts;
    for (const EventDataField& field : layout) {
        // Each field's offset is recorded before its bytes are added, so valueAt can find an
        // earlier counting field.
        starts.push_back(static_cast<int>(record.size()));
        switch (field.type) {
        case EventDataField::Int:
        case EventDataField::Uint:
        case EventDataField::RawData:
            // A fixed field takes exactly its declared size, and a negative size is treated as 0.
            appendTaken(record, input, static_cast<std::size_t>(std::max(field.size, 0)));
            break;
        case EventDataField::String:
            appendString(record, input);
            break;
        case EventDataField::StringList: {
            // The count comes from the referent field and is capped at kMaxListedStrings (64); the
            // loop also stops when the input ends.
            const unsigned count =
                std::min(valueAt(record, starts, layout, field.referent), kMaxListedStrings);
            for (unsigned n = 0; n < count && !input.empty(); ++n) {
                appendString(record, input);
            }
            break;
        }
        case EventDataField::VarRawData:
            // With no referent, a 2-byte length comes from the input; otherwise the referent's
            // value decides, so a referent holding 5 takes 5 bytes.
            appendTaken(record, input,
                        field.referent == -1 ? input.takeBigEndian(2)
                                             : valueAt(record, starts, layout, field.referent));
            break;
        }
    }
    return DataBuffer(record.data(), static_cast<unsigned>(record.size()));
}

QByteArray EventSequence::encode(const std::vector<Event>& events, const QByteArray& media) {
    FUZZ_CHECK(media.size() < (qsizetype(1) << (8 * kMediaLengthBytes)));
    QByteArray out = bigEndian(static_cast<unsigned>(media.size()), kMediaLengthBytes) + media;
    double time = 0.0;
    for (const Event& event : events) {
        if (!laysOut(static_cast<int>(event.entry.type), event.record)) {
            continue;
        }
        // Ticks are rounded against the running time rebuilt from the ticks already written, so
        // rounding does not accumulate. Times 0.14 and 0.29 give 1 tick (time 0.1), then (0.29 -
        // 0.1) / 0.1 + 0.5 rounds down to 2 ticks (time 0.3).
        const unsigned ticks = static_cast<unsigned>((event.entry.time - time) / kTimeUnit + 0.5);
        time += ticks * kTimeUnit;
        const unsigned supersededAfter = event.entry.supersededBy > event.entry.eventNum
                                             ? event.entry.supersededBy - event.entry.eventNum
                                             : 0;
        // The type is written without the cut flag, so a decoded record comes back whole. Ticks
        // and superseding distances above 255 are clamped, and a supersededBy at or before the
        // event's own number is written as 0.
        out += bigEndian(event.entry.type & kTypeMask, 1) + bigEndian(std::min(ticks, 255u), 1) +
               bigEndian(std::min(supersededAfter, 255u), 1) +
               fieldsOf(static_cast<int>(event.entry.type), event.record);
    }
    return out;
}
