/*
 * Checks EventType's table of event codes against records built by EventRecordEncoder. It covers
 * which codes are known and their names, and that each declared layout reads back every encoded
 * field and byte. It also checks the fixed byte positions and media references that other readers
 * use without the layout, and that records cut short raise instead of reading past their end.
 * readField reads any field with the accessor its kind calls for and renders it as text, so one
 * expected list of strings per type covers every kind.
 */
#include "EventRecordEncoder.h"

#include "archive/BigEndian.h"
#include "archive/DataBuffer.h"
#include "events/EventDataFieldList.h"
#include "events/EventType.h"
#include "events/RecordFields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <tuple>

namespace {

// Copies into a buffer of exactly the record's size, so the sanitizer build catches an overread.
DataBuffer bufferOf(const QByteArray& bytes) {
    return DataBuffer(bytes.constData(), static_cast<unsigned>(bytes.size()));
}

// A field's value as text, read with the accessor its kind calls for.
QString readField(EventDataFieldList& fields, int fieldId) {
    // getField only returns the descriptor; the accessor below lays the fields out on the first
    // read.
    const EventDataField field = fields.getField(fieldId);
    switch (field.type) {
    // getInt into short accepts only fields of 1 or 2 bytes.
    case EventDataField::Int: {
        short value = 0;
        fields.getInt(fieldId, value);
        return QString::number(value);
    }
    case EventDataField::Uint:
        if (field.size == 1) {
            unsigned char value = 0;
            fields.getUint(fieldId, value);
            return QString::number(value);
        }
        if (field.size == 2) {
            unsigned short value = 0;
            fields.getUint(fieldId, value);
            return QString::number(value);
        } else {
            int value = 0;
            fields.getUint(fieldId, value);
            return QString::number(static_cast<unsigned>(value));
        }
    case EventDataField::String: {
        QString value;
        fields.getString(fieldId, value);
        return value;
    }
    case EventDataField::StringList: {
        std::vector<QString> values;
        fields.getStringList(fieldId, values);
        // Joined with '|', so a trailing empty string shows as a final '|', as in "One|Twö|".
        return QStringList(values.begin(), values.end()).join('|');
    }
    // RawData and VarRawData print as lowercase hex.
    default: {
        DataBuffer bytes;
        fields.getRawData(fieldId, bytes);
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), bytes.size()).toHex();
    }
    }
}

// Reads the fields in order, so a failing layout raises from the first read.
QStringList readAllFields(EventDataFieldList& fields, int count) {
    QStringList values;
    for (int fieldId = 0; fieldId < count; ++fieldId) {
        values << readField(fields, fieldId);
    }
    return values;
}

// Holds the code and name EventType should report, the encoded record, and each field's expected
// text in layout order.
struct TypeCase {
    int code;
    const char* name;
    QByteArray record;
    QStringList fields;
};

// A record of every event type, from the test encoders, with the field values they hold.
std::vector<TypeCase> everyType() {
    using E = EventRecordEncoder;
    // 768 bytes of 0x07 for the palette record, and two update rectangles concatenated for the
    // update record.
    const QByteArray palette(768, '\x07');
    const QByteArray rects = E::updateRectangle(12, 640, 480, 0x1000, 0x200) +
                             E::updateRectangle(13, 1, 2, 0x1200, 0x30);
    // Expected numbers are the encoder arguments in decimal, e.g. 0x4B94F5C0 = 1268053440,
    // 0x01020304 = 16909060 and 0x11223344 = 287454020. Codes missing here, such as 19, 21 and 25,
    // count as unknown in NamesEveryCodeOfTheTable.
    return {
        {1,
         "CONFERENCE_INFO",
         E::conferenceInfo(0x4B94F5C0, 5, 0x01020304, 0x0A0B0C, "First", "Last", "Sales & Service",
                           "Second", "Quarterly Review"),
         {"1268053440", "0", "0", "0", "0", "0", "5", "16909060", "658188", "0", QString(96, '0'),
          "First", "Last", "Sales & Service", "Second", "Quarterly Review"}},
        {6, "CONTENT_ALLOCATE", E::contentAllocate(0x8001, 200), {"32769", "200"}},
        {7, "CONTENT_DEALLOCATE", E::contentDeallocate(65535), {"65535"}},
        {8, "CONTENT_SHOW", E::contentShow(3), {"3"}},
        {9,
         "SLIDE_DECK",
         E::slideDeck(4, 3, "Deck", "Sub", {"One", QString::fromUtf8("Tw\u00f6"), ""}),
         {"4", "3", "Deck", "Sub", QString::fromUtf8("One|Tw\u00f6|")}},
        {10, "SLIDES_10", E::slides10(9), {"9"}},
        {11,
         "SLIDE_IMAGE",
         E::slideImage(4, 2, 6, 0x11223344, 0xFFFFFF, "x"),
         {"4", "2", "6", "0", "0", "287454020", "16777215", "x"}},
        {12, "SLIDES_12", E::slides12(1, 2), {"1", "2"}},
        {13, "SLIDE_SHOW", E::slideShow(1, 4, 2), {"1", "4", "2"}},
        {14,
         "AUDIO_STREAM",
         E::audioStream(1, 90, 0x100, 0xFFFFFFFF, "rtsp://host/clip.rm"),
         {"1", "90", "256", "4294967295", "rtsp://host/clip.rm"}},
        {15, "APPSHARE_RESET", E::appShareReset(2), {"2"}},
        {16,
         "APPSHARE_FRAME",
         E::appShareFrame(2, 13, 0x400, 0x123),
         {"2", "13", "0", "0", "1024", "291"}},
        {17, "APPSHARE_UPDATE", E::appShareUpdate(2, 2, rects), {"2", "2", rects.toHex()}},
        {18, "APPSHARE_PALETTE", E::appSharePalette(2, 1, palette), {"2", "1", palette.toHex()}},
        {20, "APPSHARE_POINTER", E::appSharePointer(2, 0xFFFF, 10, 3), {"2", "65535", "10", "3"}},
        {22,
         "ANNOTATION_IMAGE",
         E::annotationImage(5, 0x9000, 2, 5, -1, -300, 64, 32, 0x2000, 0x300),
         {"5", "36864", "2", "5", "-1", "-300", "64", "32", "8192", "768"}},
        {23,
         "ANNOTATION_SHAPE",
         E::annotationShape(5, 7, 3, 6, 10, 20, -5, -8, 200, QColor(200, 1, 2), QColor(3, 4, 250),
                            0x3000, 6),
         {"5", "7", "3", "6", "10", "20", "-5", "-8", "200", "200", "1", "2", "3", "4", "250",
          "12288", "6"}},
        {24,
         "ANNOTATION_TEXT",
         E::annotationText(5, 8, 1, -2, 30, QColor(200, 100, 0), 200, 3, "Arial", "Serif", "Hello"),
         {"5", "8", "1", "-2", "30", "200", "100", "0", "200", "3", "Arial", "Serif", "Hello"}},
        {26,
         "ANNOTATION_MOVE",
         E::annotationMove(5, 8, 6, -10, 11, 120, -1),
         {"5", "8", "6", "-10", "11", "120", "-1"}},
        {27, "ANNOTATION_CANVAS_SIZE", E::annotationCanvasSize(5, 1024, 768), {"5", "1024", "768"}},
        {28, "ANNOTATION_DELETE", E::annotationDelete(5, 8), {"5", "8"}},
        {29, "ANNOTATION_CLEAR", E::annotationClear(5), {"5"}},
    };
}

TEST(EventType, NamesEveryCodeOfTheTable) {
    std::map<int, const char*> expected;
    for (const TypeCase& type : everyType()) {
        expected[type.code] = type.name;
    }
    // The range reaches -1 and 64 on either side of the table. A code is known exactly when
    // everyType has a record for it, and an unknown code gets the name "UNKNOWN" and an empty
    // layout.
    for (int code = -1; code <= 64; ++code) {
        const auto found = expected.find(code);
        const bool known = found != expected.end();
        EXPECT_EQ(EventType::isKnown(code), known) << code;
        EXPECT_STREQ(EventType::name(code), known ? found->second : "UNKNOWN") << code;
        EXPECT_EQ(EventType::layout(code).empty(), !known) << code;
    }
    // Pins two enumerator values directly.
    EXPECT_EQ(EventType::AUDIO_STREAM, 14);
    EXPECT_EQ(EventType::ANNOTATION_CLEAR, 29);
}

// The layouts of the table read back what the encoders wrote, field by field, and account for
// every byte of the record.
TEST(EventType, LayoutsReadTheEncodedRecords) {
    for (const TypeCase& type : everyType()) {
        EventDataFieldList fields;
        EventType::declareFields(type.code, fields);
        DataBuffer record = bufferOf(type.record);
        fields.setData(&record);
        const int count = static_cast<int>(EventType::layout(type.code).size());
        EXPECT_EQ(readAllFields(fields, count), type.fields) << type.name;
        // The last field must end on the record's last byte, so the layout neither leaves bytes
        // unread nor runs past them.
        EXPECT_EQ(fields.getField(count - 1).end, type.record.size() - 1) << type.name;
    }
}

// Byte positions that other readers take straight from the record.
TEST(EventType, MediaReferencesLieAtTheirFixedPositions) {
    // Ranges are inclusive. SLIDE_IMAGE's 9..12 and 13..15, for instance, are the four-byte offset
    // and three-byte size that DemoRecordingTest reads straight from slide records.
    struct Position {
        int code;
        int fieldId;
        int start;
        int end;
    };
    // Fields after a string shift with its length: PresenterFirst at 74..79 and Family at 14..19
    // hold the sample's "First" and "Arial" with their NULs. The rectangles at 3..34 are the 32
    // bytes of the sample's two rectangles.
    const std::vector<Position> positions = {
        {EventType::CONFERENCE_INFO, ConferenceInfoField::LogoEncoding, 17, 17},
        {EventType::CONFERENCE_INFO, ConferenceInfoField::LogoSize, 22, 24},
        {EventType::CONFERENCE_INFO, ConferenceInfoField::PresenterFirst, 74, 79},
        {EventType::SLIDE_IMAGE, SlideImageField::BlockOffset, 9, 12},
        {EventType::SLIDE_IMAGE, SlideImageField::BlockSize, 13, 15},
        {EventType::APPSHARE_FRAME, AppShareFrameField::BlockOffset, 7, 10},
        {EventType::APPSHARE_FRAME, AppShareFrameField::BlockSize, 11, 13},
        {EventType::APPSHARE_UPDATE, AppShareUpdateField::Rectangles, 3, 34},
        {EventType::ANNOTATION_IMAGE, AnnotationImageField::BlockOffset, 14, 17},
        {EventType::ANNOTATION_IMAGE, AnnotationImageField::BlockSize, 18, 20},
        {EventType::ANNOTATION_SHAPE, AnnotationShapeField::ExtraOffset, 21, 24},
        {EventType::ANNOTATION_SHAPE, AnnotationShapeField::ExtraDataSize, 25, 27},
        {EventType::AUDIO_STREAM, AudioStreamField::ClipLength, 8, 11},
        {EventType::ANNOTATION_TEXT, AnnotationTextField::Family, 14, 19},
    };
    const std::vector<TypeCase> types = everyType();
    for (const Position& p : positions) {
        // Every code listed has a record in everyType, so the iterator is used without a check.
        const auto type = std::find_if(types.begin(), types.end(),
                                       [&](const TypeCase& t) { return t.code == p.code; });
        EventDataFieldList fields;
        EventType::declareFields(p.code, fields);
        DataBuffer record = bufferOf(type->record);
        fields.setData(&record);
        // Laid out explicitly, because getField alone leaves positions at zero.
        fields.layoutFields();
        const EventDataField field = fields.getField(p.fieldId);
        EXPECT_EQ(std::make_pair(field.start, field.end), std::make_pair(p.start, p.end))
            << type->name << " field " << p.fieldId;
    }
}

// The media references that the table derives from the layouts read the block's offset and
// length the encoders wrote, and only the types that name a block that way have one.
TEST(EventType, MediaReferencesReadTheEncodedBlocks) {
    struct Expected {
        unsigned offset;
        unsigned length;
        int noneMarker; // the value in the marker byte, or -1 without one
        int recordBytes;
    };
    // In every row recordBytes is one past the last byte of the three-byte length, e.g.
    // SLIDE_IMAGE's 13..15 gives 16. Only CONFERENCE_INFO has a marker byte, and its sample holds
    // 5 there.
    const std::map<int, Expected> expected = {
        {EventType::CONFERENCE_INFO, {0x01020304, 0x0A0B0C, 5, 25}},
        {EventType::SLIDE_IMAGE, {0x11223344, 0xFFFFFF, -1, 16}},
        {EventType::APPSHARE_FRAME, {0x400, 0x123, -1, 14}},
        {EventType::ANNOTATION_IMAGE, {0x2000, 0x300, -1, 21}},
        {EventType::ANNOTATION_SHAPE, {0x3000, 6, -1, 28}},
    };
    for (const TypeCase& type : everyType()) {
        const EventType::MediaReference* reference = EventType::mediaReference(type.code);
        const auto found = expected.find(type.code);
        ASSERT_EQ(reference != nullptr, found != expected.end()) << type.name;
        if (reference == nullptr) {
            continue;
        }
        const auto* bytes = reinterpret_cast<const unsigned char*>(type.record.constData());
        // Reads the offset as four big-endian bytes and the length as three at the table's
        // positions, so they can be checked against the encoder arguments.
        const Expected read = {readBigEndian32(bytes, reference->offsetAt),
                               static_cast<unsigned>(readBigEndian(3, bytes, reference->lengthAt)),
                               reference->noneMarkerAt < 0 ? -1 : bytes[reference->noneMarkerAt],
                               reference->recordBytes};
        const Expected& want = found->second;
        EXPECT_EQ(std::make_tuple(read.offset, read.length, read.noneMarker, read.recordBytes),
                  std::make_tuple(want.offset, want.length, want.noneMarker, want.recordBytes))
            << type.name;
    }
    // Code 30, one past the last code in the table, has no reference.
    EXPECT_EQ(EventType::mediaReference(EventType::ANNOTATION_CLEAR + 1), nullptr);
}

// Every record cut short at every length: reading all its fields either raises the runtime
// error or, once every fixed field and string is whole, succeeds; nothing is read outside the
// record (checked by the sanitizer build). Only the open-ended last fields may be cut short.
TEST(EventType, CutRecordsOfEveryTypeNeverReadPastTheEnd) {
    for (const TypeCase& type : everyType()) {
        const std::vector<EventDataField>& layout = EventType::layout(type.code);
        const int count = static_cast<int>(layout.size());
        EventDataFieldList fields;
        EventType::declareFields(type.code, fields);
        DataBuffer whole = bufferOf(type.record);
        fields.setData(&whole);
        fields.layoutFields();
        // Each fixed field or string overwrites the value in turn, so it ends one past the last
        // such field in layout order, e.g. 16 for a layout ending with SLIDE_IMAGE's size at
        // 13..15.
        int requiredBytes = 0;
        for (int fieldId = 0; fieldId < count; ++fieldId) {
            const EventDataField field = fields.getField(fieldId);
            if (field.type != EventDataField::VarRawData &&
                field.type != EventDataField::StringList) {
                requiredBytes = field.end + 1;
            }
        }

        // Lengths run from 0 to one byte short of the whole record, which
        // LayoutsReadTheEncodedRecords already reads.
        for (int length = 0; length < type.record.size(); ++length) {
            DataBuffer cut = bufferOf(type.record.left(length));
            // Attaching each cut copy makes the next read lay the fields out again over it.
            fields.setData(&cut);
            // Below requiredBytes some fixed field or string cannot fit.
            if (length < requiredBytes) {
                EXPECT_THROW(readAllFields(fields, count), std::runtime_error)
                    << type.name << " cut to " << length;
            } else {
                EXPECT_NO_THROW(readAllFields(fields, count)) << type.name << " cut to " << length;
            }
        }
    }
}

} // namespace
