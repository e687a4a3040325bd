/*
 * Describes, for every event type code the player handles, the byte layout of its record and, for
 * five of them, where the record names a media block, all in one table built on first use. Layouts
 * are written field by field against the RecordFields.h names and asserted to match their
 * positions. Media positions are derived from those layouts and asserted to fall on unsigned
 * fields of the expected width, so a wrong layout fails an assertion when the table is built. The
 * public EventType functions only look codes up in that table and fall back to "UNKNOWN", an empty
 * layout or null.
 */
#include "events/EventType.h"

#include "archive/Assert.h"
#include "events/EventDataFieldList.h"
#include "events/RecordFields.h"

#include <algorithm>
#include <initializer_list>
#include <map>
#include <optional>
#include <utility>

namespace {

// These are the widths that every media offset field and length field must have; mediaFieldStart
// asserts them.
constexpr int kMediaOffsetBytes = 4;
constexpr int kMediaLengthBytes = 3;

// The fields of a record's media reference: the block's offset and length, and the field whose
// 0xFF says that there is no block (-1 for none).
struct MediaFields {
    int offset;
    int length;
    int noneMarker = -1;
};

// The first byte of the field; every field before it must have a fixed size.
int fixedStart(const std::vector<EventDataField>& layout, int fieldId) {
    OMBREVIA_ASSERT(fieldId >= 0 && fieldId < static_cast<int>(layout.size()));
    int at = 0;
    // Sums the sizes of fields 0 to fieldId-1: for CONFERENCE_INFO's LogoOffset (fieldId 7) that
    // is 4+4+1+3+3+2+1 = 18.
    for (int id = 0; id < fieldId; ++id) {
        // A negative size, such as the -1 of restOfRecord, has no fixed extent and fails here.
        OMBREVIA_ASSERT(layout[id].size >= 0);
        at += layout[id].size;
    }
    return at;
}

// The start of an unsigned field of a media reference, which must have the given size.
int mediaFieldStart(const std::vector<EventDataField>& layout, int fieldId, int bytes) {
    const int at = fixedStart(layout, fieldId);
    // Beyond its place, the field must be unsigned and exactly `bytes` wide, so a reference cannot
    // point at a string or at a field of another width.
    OMBREVIA_ASSERT(layout[fieldId].type == EventDataField::Uint && layout[fieldId].size == bytes);
    return at;
}

// Turns field ids into byte positions, and recordBytes is the largest end among them. For
// CONFERENCE_INFO the offset is at 18, the length at 22 and the marker at 17, so recordBytes =
// max(22, 25, 18) = 25.
EventType::MediaReference referenceIn(const std::vector<EventDataField>& layout,
                                      const MediaFields& fields) {
    const int offsetAt = mediaFieldStart(layout, fields.offset, kMediaOffsetBytes);
    const int lengthAt = mediaFieldStart(layout, fields.length, kMediaLengthBytes);
    // The none marker must be a 1-byte unsigned field. Without one, markerAt stays -1, and its end
    // of 0 never raises the maximum.
    const int markerAt = fields.noneMarker < 0 ? -1 : mediaFieldStart(layout, fields.noneMarker, 1);
    return {offsetAt, lengthAt, markerAt,
            std::max({offsetAt + kMediaOffsetBytes, lengthAt + kMediaLengthBytes, markerAt + 1})};
}

// One table row holds the type's name, its layout, and the media reference derived from that
// layout when media fields are given.
struct TypeInfo {
    TypeInfo(const char* typeName, std::vector<EventDataField> fields,
             std::optional<MediaFields> mediaFields = std::nullopt)
        : name(typeName), layout(std::move(fields)) {
        // Computed in the constructor, so the media assertions run once, as the table is built.
        if (mediaFields) {
            media = referenceIn(layout, *mediaFields);
        }
    }

    const char* name;
    std::vector<EventDataField> layout;
    std::optional<EventType::MediaReference> media;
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

// Size -1 marks a field that takes the bytes that remain, and fixedStart cannot place any field
// after it.
EventDataField restOfRecord() {
    return EventDataField(EventDataField::VarRawData, -1);
}

// The size slot carries the id of the field that holds the list's string count, not a byte size.
EventDataField stringsCountedBy(int fieldId) {
    return EventDataField(EventDataField::StringList, fieldId);
}

// One field of a layout, with the name of its position.
struct NamedField {
    int id;
    EventDataField field;
};

// The descriptors in the order written, each checked to stand at the position its name gives.
std::vector<EventDataField> fieldsInOrder(std::initializer_list<NamedField> named) {
    std::vector<EventDataField> layout;
    for (const NamedField& entry : named) {
        // Entry n must carry the name whose value is n. A skipped, repeated or reordered name
        // fails here, so the layouts and RecordFields.h cannot drift apart.
        OMBREVIA_ASSERT(entry.id == static_cast<int>(layout.size()));
        layout.push_back(entry.field);
    }
    return layout;
}

// A 74-byte fixed part (4+4+1+3+3+2+1+4+3+1+48) is followed by five strings.
std::vector<EventDataField> conferenceInfo() {
    using F = ConferenceInfoField::Id;
    return fieldsInOrder({{F::StartTime, u(4)},
                          {F::Unused1, u(4)},
                          {F::Unused2, u(1)},
                          {F::Unused3, u(3)},
                          {F::Unused4, u(3)},
                          {F::Unused5, u(2)},
                          {F::LogoEncoding, u(1)},
                          {F::LogoOffset, u(4)},
                          {F::LogoSize, u(3)},
                          {F::Unused9, u(1)},
                          {F::Unused10, raw(48)},
                          {F::PresenterFirst, str()},
                          {F::PresenterSecond, str()},
                          {F::ItalicLine, str()},
                          {F::SecondBoldLine, str()},
                          {F::FirstBoldLine, str()}});
}

std::vector<EventDataField> contentAllocate() {
    using F = ContentAllocateField::Id;
    return fieldsInOrder({{F::ContentId, u(2)}, {F::Kind, u(1)}});
}

std::vector<EventDataField> contentDeallocate() {
    return fieldsInOrder({{ContentDeallocateField::ContentId, u(2)}});
}

std::vector<EventDataField> contentShow() {
    return fieldsInOrder({{ContentShowField::ContentId, u(2)}});
}

// SlideTitles holds as many strings as the SlideCount field (fieldId 1) says.
std::vector<EventDataField> slideDeck() {
    using F = SlideDeckField::Id;
    return fieldsInOrder({{F::DeckId, u(2)},
                          {F::SlideCount, u(2)},
                          {F::Title, str()},
                          {F::Subtitle, str()},
                          {F::SlideTitles, stringsCountedBy(F::SlideCount)}});
}

std::vector<EventDataField> slides10() {
    return fieldsInOrder({{Slides10Field::Unused0, u(2)}});
}

// BlockOffset starts at byte 9 (2+2+1+2+2) and BlockSize at 13, so the media reference needs at
// least 16 bytes. The trailing string lies past both.
std::vector<EventDataField> slideImage() {
    using F = SlideImageField::Id;
    return fieldsInOrder({{F::DeckId, u(2)},
                          {F::SlideNumber, u(2)},
                          {F::Encoding, u(1)},
                          {F::Unused3, u(2)},
                          {F::Unused4, u(2)},
                          {F::BlockOffset, u(4)},
                          {F::BlockSize, u(3)},
                          {F::Unused7, str()}});
}

std::vector<EventDataField> slides12() {
    using F = Slides12Field::Id;
    return fieldsInOrder({{F::Unused0, u(2)}, {F::Unused1, u(2)}});
}

std::vector<EventDataField> slideShow() {
    using F = SlideShowField::Id;
    return fieldsInOrder({{F::ContentId, u(2)}, {F::DeckId, u(2)}, {F::SlideNumber, u(2)}});
}

// No media reference is declared for this type; its 4-byte ClipLength would not pass the 3-byte
// check of mediaFieldStart.
std::vector<EventDataField> audioStream() {
    using F = AudioStreamField::Id;
    return fieldsInOrder({{F::MediaType, u(1)},
                          {F::Duration, u(3)},
                          {F::ClipOffset, u(4)},
                          {F::ClipLength, u(4)},
                          {F::Url, str()}});
}

std::vector<EventDataField> appShareReset() {
    return fieldsInOrder({{AppShareResetField::ContentId, u(2)}});
}

// BlockOffset is at byte 7 and BlockSize at 11, which gives a recordBytes of 14.
std::vector<EventDataField> appShareFrame() {
    using F = AppShareFrameField::Id;
    return fieldsInOrder({{F::ContentId, u(2)},
                          {F::Encoding, u(1)},
                          {F::Unused2, u(2)},
                          {F::Unused3, u(2)},
                          {F::BlockOffset, u(4)},
                          {F::BlockSize, u(3)}});
}

// Rectangles takes all bytes after the 3-byte fixed part. The layout does not tie RectangleCount
// to it the way stringsCountedBy would.
std::vector<EventDataField> appShareUpdate() {
    using F = AppShareUpdateField::Id;
    return fieldsInOrder(
        {{F::ContentId, u(2)}, {F::RectangleCount, u(1)}, {F::Rectangles, restOfRecord()}});
}

std::vector<EventDataField> appSharePalette() {
    using F = AppSharePaletteField::Id;
    return fieldsInOrder(
        {{F::ContentId, u(2)}, {F::PaletteType, u(1)}, {F::Palette, restOfRecord()}});
}

std::vector<EventDataField> appSharePointer() {
    using F = AppSharePointerField::Id;
    return fieldsInOrder(
        {{F::ContentId, u(2)}, {F::X, u(2)}, {F::Y, u(2)}, {F::PointerKind, u(1)}});
}

// BlockOffset is at byte 14 and BlockSize at 18, which gives a recordBytes of 21.
std::vector<EventDataField> annotationImage() {
    using F = AnnotationImageField::Id;
    return fieldsInOrder({{F::ContentId, u(2)},
                          {F::AnnotationId, u(2)},
                          {F::ZFlag, u(1)},
                          {F::Encoding, u(1)},
                          {F::X, i(2)},
                          {F::Y, i(2)},
                          {F::Width, u(2)},
                          {F::Height, u(2)},
                          {F::BlockOffset, u(4)},
                          {F::BlockSize, u(3)}});
}

// ExtraOffset is at byte 21 (2+2+1+1, then 4×2, then 7×1) and ExtraDataSize at 25, which gives a
// recordBytes of 28.
std::vector<EventDataField> annotationShape() {
    using F = AnnotationShapeField::Id;
    return fieldsInOrder({{F::ContentId, u(2)},
                          {F::AnnotationId, u(2)},
                          {F::ZFlag, u(1)},
                          {F::Shape, u(1)},
                          {F::X1, i(2)},
                          {F::Y1, i(2)},
                          {F::X2, i(2)},
                          {F::Y2, i(2)},
                          {F::PenWidth, u(1)},
                          {F::PenRed, u(1)},
                          {F::PenGreen, u(1)},
                          {F::PenBlue, u(1)},
                          {F::FillRed, u(1)},
                          {F::FillGreen, u(1)},
                          {F::FillBlue, u(1)},
                          {F::ExtraOffset, u(4)},
                          {F::ExtraDataSize, u(3)}});
}

std::vector<EventDataField> annotationText() {
    using F = AnnotationTextField::Id;
    return fieldsInOrder({{F::ContentId, u(2)},
                          {F::AnnotationId, u(2)},
                          {F::ZFlag, u(1)},
                          {F::X, i(2)},
                          {F::Y, i(2)},
                          {F::Red, u(1)},
                          {F::Green, u(1)},
                          {F::Blue, u(1)},
                          {F::PixelSize, u(1)},
                          {F::StyleFlags, u(1)},
                          {F::Family, str()},
                          {F::StyleHint, str()},
                          {F::Text, str()}});
}

// Width and Height are signed here, unlike the unsigned ones of annotationImage and
// annotationCanvasSize.
std::vector<EventDataField> annotationMove() {
    using F = AnnotationMoveField::Id;
    return fieldsInOrder({{F::ContentId, u(2)},
                          {F::AnnotationId, u(2)},
                          {F::ZFlag, u(1)},
                          {F::X, i(2)},
                          {F::Y, i(2)},
                          {F::Width, i(2)},
                          {F::Height, i(2)}});
}

std::vector<EventDataField> annotationCanvasSize() {
    using F = AnnotationCanvasSizeField::Id;
    return fieldsInOrder({{F::ContentId, u(2)}, {F::Width, u(2)}, {F::Height, u(2)}});
}

std::vector<EventDataField> annotationDelete() {
    using F = AnnotationDeleteField::Id;
    return fieldsInOrder({{F::ContentId, u(2)}, {F::AnnotationId, u(2)}});
}

std::vector<EventDataField> annotationClear() {
    return fieldsInOrder({{AnnotationClearField::ContentId, u(2)}});
}

// The table is built once, on the first call of any EventType function, and the language
// initialises this static once even with concurrent first calls. Codes without a row, such as 2 to
// 5, 19, 21 and 25, count as unknown.
const std::map<int, TypeInfo>& typeTable() {
    // Only CONFERENCE_INFO names a none marker, its LogoEncoding byte; the other four media rows
    // leave it at -1.
    static const std::map<int, TypeInfo> table = {
        {EventType::CONFERENCE_INFO,
         {"CONFERENCE_INFO", conferenceInfo(),
          MediaFields{ConferenceInfoField::LogoOffset, ConferenceInfoField::LogoSize,
                      ConferenceInfoField::LogoEncoding}}},
        {EventType::CONTENT_ALLOCATE, {"CONTENT_ALLOCATE", contentAllocate()}},
        {EventType::CONTENT_DEALLOCATE, {"CONTENT_DEALLOCATE", contentDeallocate()}},
        {EventType::CONTENT_SHOW, {"CONTENT_SHOW", contentShow()}},
        {EventType::SLIDE_DECK, {"SLIDE_DECK", slideDeck()}},
        {EventType::SLIDES_10, {"SLIDES_10", slides10()}},
        {EventType::SLIDE_IMAGE,
         {"SLIDE_IMAGE", slideImage(),
          MediaFields{SlideImageField::BlockOffset, SlideImageField::BlockSize}}},
        {EventType::SLIDES_12, {"SLIDES_12", slides12()}},
        {EventType::SLIDE_SHOW, {"SLIDE_SHOW", slideShow()}},
        {EventType::AUDIO_STREAM, {"AUDIO_STREAM", audioStream()}},
        {EventType::APPSHARE_RESET, {"APPSHARE_RESET", appShareReset()}},
        {EventType::APPSHARE_FRAME,
         {"APPSHARE_FRAME", appShareFrame(),
          MediaFields{AppShareFrameField::BlockOffset, AppShareFrameField::BlockSize}}},
        {EventType::APPSHARE_UPDATE, {"APPSHARE_UPDATE", appShareUpdate()}},
        {EventType::APPSHARE_PALETTE, {"APPSHARE_PALETTE", appSharePalette()}},
        {EventType::APPSHARE_POINTER, {"APPSHARE_POINTER", appSharePointer()}},
        {EventType::ANNOTATION_IMAGE,
         {"ANNOTATION_IMAGE", annotationImage(),
          MediaFields{AnnotationImageField::BlockOffset, AnnotationImageField::BlockSize}}},
        {EventType::ANNOTATION_SHAPE,
         {"ANNOTATION_SHAPE", annotationShape(),
          MediaFields{AnnotationShapeField::ExtraOffset, AnnotationShapeField::ExtraDataSize}}},
        {EventType::ANNOTATION_TEXT, {"ANNOTATION_TEXT", annotationText()}},
        {EventType::ANNOTATION_MOVE, {"ANNOTATION_MOVE", annotationMove()}},
        {EventType::ANNOTATION_CANVAS_SIZE, {"ANNOTATION_CANVAS_SIZE", annotationCanvasSize()}},
        {EventType::ANNOTATION_DELETE, {"ANNOTATION_DELETE", annotationDelete()}},
        {EventType::ANNOTATION_CLEAR, {"ANNOTATION_CLEAR", annotationClear()}},
    };
    return table;
}

} // namespace

bool EventType::isKnown(int code) {
    return typeTable().count(code) != 0;
}

const char* EventType::name(int code) {
    const auto found = typeTable().find(code);
    // The name points into the static table or is a literal, so it stays valid for the program's
    // life.
    return found == typeTable().end() ? "UNKNOWN" : found->second.name;
}

const std::vector<EventDataField>& EventType::layout(int code) {
    // A static empty vector lets an unknown code still return a reference that stays valid.
    static const std::vector<EventDataField> none;
    const auto found = typeTable().find(code);
    return found == typeTable().end() ? none : found->second.layout;
}

const EventType::MediaReference* EventType::mediaReference(int code) {
    const auto found = typeTable().find(code);
    // Returns null both for an unknown code and for a known code without media fields; otherwise
    // it returns a pointer into the static table.
    return found == typeTable().end() || !found->second.media ? nullptr : &*found->second.media;
}

int EventType::fixedFieldStart(int code, int fieldId) {
    // For a code without a layout the vector is empty, so the range assertion of fixedStart fails
    // for every fieldId.
    return fixedStart(layout(code), fieldId);
}

void EventType::declareFields(int code, EventDataFieldList& fields) {
    // The old descriptors are cleared first, so an unknown code leaves the list with none rather
    // than with the previous type's.
    fields.clearFields();
    for (const EventDataField& field : layout(code)) {
        fields.addField(field);
    }
}
