// One event record: the first byte picks the type (its low six bits, as in the index), the rest
// is the record. Every field of the type's layout is read through each accessor that fits its
// kind; a field's bytes must lie inside the record.
#include "FuzzEnvironment.h"
#include "FuzzInput.h"

#include "archive/DataBuffer.h"
#include "events/EventDataFieldList.h"
#include "events/EventType.h"

#include <stdexcept>
#include <vector>

namespace {

void readFixed(EventDataFieldList& fields, int id, const EventDataField& field) {
    int wide = 0;
    unsigned short narrow = 0;
    unsigned char byte = 0;
    short signedValue = 0;
    if (field.type == EventDataField::Int) {
        fields.getInt(id, signedValue);
        return;
    }
    fields.getUint(id, wide);
    if (field.size <= 2) {
        fields.getUint(id, narrow);
    }
    if (field.size == 1) {
        fields.getUint(id, byte);
    }
}

void readField(EventDataFieldList& fields, int id, const DataBuffer& record) {
    const EventDataField field = fields.getField(id);
    RawField raw;
    fields.getRawFieldData(id, raw);
    if (raw.length > 0) {
        FUZZ_CHECK(raw.data >= record.data());
        FUZZ_CHECK(raw.data + raw.length <= record.data() + record.size());
    }
    switch (field.type) {
    case EventDataField::Int:
    case EventDataField::Uint:
        readFixed(fields, id, field);
        break;
    case EventDataField::String: {
        QString text;
        fields.getString(id, text);
        break;
    }
    case EventDataField::RawData:
    case EventDataField::VarRawData: {
        DataBuffer copy;
        fields.getRawData(id, copy);
        FUZZ_CHECK(copy.size() == raw.length);
        DataBuffer terminated;
        fields.getRawDataTerminated(id, terminated);
        FUZZ_CHECK(terminated.size() == raw.length + 1);
        break;
    }
    case EventDataField::StringList: {
        std::vector<QString> strings;
        fields.getStringList(id, strings);
        break;
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzInput input(data, size);
    const int type = input.takeByte() & 0x3F;
    std::size_t recordSize = 0;
    const std::uint8_t* bytes = input.takeRest(recordSize);
    DataBuffer record(bytes, static_cast<unsigned>(recordSize));

    EventDataFieldList fields;
    EventType::declareFields(type, fields);
    fields.setData(&record);
    const int count = static_cast<int>(EventType::layout(type).size());
    try {
        fields.layoutFields();
    } catch (const std::runtime_error&) {
        // A record whose fields do not fit: every read must raise the same way, never read.
    }
    for (int id = -1; id <= count; ++id) {
        try {
            readField(fields, id, record);
        } catch (const std::runtime_error&) {
            // The record's fields do not fit, or the id names no field.
        }
    }
    return 0;
}
