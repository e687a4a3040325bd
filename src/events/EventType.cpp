#include "events/EventType.h"

#include "events/EventDataFieldList.h"

#include <map>

namespace {

struct TypeInfo {
    const char* name;
    std::vector<EventDataField> layout;
};

EventDataField u(int size) {
    return EventDataField(EventDataField::Uint, size);
}

EventDataField i(int size) {
    return EventDataField(EventDataField::Int, size);
}

EventDataField raw(int size) {
    return EventDataField(EventDataField::RawData, size);
}

EventDataField str() {
    return EventDataField(EventDataField::String, 0);
}

EventDataField restOfRecord() {
    return EventDataField(EventDataField::VarRawData, -1);
}

EventDataField stringsCountedBy(int fieldId) {
    return EventDataField(EventDataField::StringList, fieldId);
}

const std::map<int, TypeInfo>& typeTable() {
    static const std::map<int, TypeInfo> table = {
        {EventType::CONFERENCE_INFO,
         {"CONFERENCE_INFO",
          {u(4), u(4), u(1), u(3), u(3), u(2), u(1), u(4), u(3), u(1), raw(48), str(), str(), str(),
           str(), str()}}},
        {EventType::CONTENT_ALLOCATE, {"CONTENT_ALLOCATE", {u(2), u(1)}}},
        {EventType::CONTENT_DEALLOCATE, {"CONTENT_DEALLOCATE", {u(2)}}},
        {EventType::CONTENT_SHOW, {"CONTENT_SHOW", {u(2)}}},
        {EventType::SLIDE_DECK, {"SLIDE_DECK", {u(2), u(2), str(), str(), stringsCountedBy(1)}}},
        {EventType::SLIDES_10, {"SLIDES_10", {u(2)}}},
        {EventType::SLIDE_IMAGE,
         {"SLIDE_IMAGE", {u(2), u(2), u(1), u(2), u(2), u(4), u(3), str()}}},
        {EventType::SLIDES_12, {"SLIDES_12", {u(2), u(2)}}},
        {EventType::SLIDE_SHOW, {"SLIDE_SHOW", {u(2), u(2), u(2)}}},
        {EventType::AUDIO_STREAM, {"AUDIO_STREAM", {u(1), u(3), u(4), u(4), str()}}},
        {EventType::APPSHARE_RESET, {"APPSHARE_RESET", {u(2)}}},
        {EventType::APPSHARE_FRAME, {"APPSHARE_FRAME", {u(2), u(1), u(2), u(2), u(4), u(3)}}},
        {EventType::APPSHARE_UPDATE, {"APPSHARE_UPDATE", {u(2), u(1), restOfRecord()}}},
        {EventType::APPSHARE_PALETTE, {"APPSHARE_PALETTE", {u(2), u(1), restOfRecord()}}},
        {EventType::APPSHARE_POINTER, {"APPSHARE_POINTER", {u(2), u(2), u(2), u(1)}}},
        {EventType::ANNOTATION_IMAGE,
         {"ANNOTATION_IMAGE", {u(2), u(2), u(1), u(1), i(2), i(2), u(2), u(2), u(4), u(3)}}},
        {EventType::ANNOTATION_SHAPE,
         {"ANNOTATION_SHAPE",
          {u(2), u(2), u(1), u(1), i(2), i(2), i(2), i(2), u(1), u(1), u(1), u(1), u(1), u(1), u(1),
           u(4), u(3)}}},
        {EventType::ANNOTATION_TEXT,
         {"ANNOTATION_TEXT",
          {u(2), u(2), u(1), i(2), i(2), u(1), u(1), u(1), u(1), u(1), str(), str(), str()}}},
        {EventType::ANNOTATION_MOVE,
         {"ANNOTATION_MOVE", {u(2), u(2), u(1), i(2), i(2), i(2), i(2)}}},
        {EventType::ANNOTATION_CANVAS_SIZE, {"ANNOTATION_CANVAS_SIZE", {u(2), u(2), u(2)}}},
        {EventType::ANNOTATION_DELETE, {"ANNOTATION_DELETE", {u(2), u(2)}}},
        {EventType::ANNOTATION_CLEAR, {"ANNOTATION_CLEAR", {u(2)}}},
    };
    return table;
}

} // namespace

bool EventType::isKnown(int code) {
    return typeTable().count(code) != 0;
}

const char* EventType::name(int code) {
    const auto found = typeTable().find(code);
    return found == typeTable().end() ? "UNKNOWN" : found->second.name;
}

const std::vector<EventDataField>& EventType::layout(int code) {
    static const std::vector<EventDataField> none;
    const auto found = typeTable().find(code);
    return found == typeTable().end() ? none : found->second.layout;
}

void EventType::declareFields(int code, EventDataFieldList& fields) {
    fields.clearFields();
    for (const EventDataField& field : layout(code)) {
        fields.addField(field);
    }
}
