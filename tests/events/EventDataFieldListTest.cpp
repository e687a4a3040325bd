/*
 * Exercises EventDataFieldList, which lays a declared sequence of field descriptors over a byte
 * record and reads values out of it. The fields are fixed-size Int, Uint and RawData fields,
 * NUL-terminated strings, and VarRawData or StringList fields whose length or count comes from an
 * earlier Uint field; a VarRawData with referent -1 instead runs to the record's end. Layout
 * happens at the first read after setData and is kept until a record is attached again. A fault
 * found while laying out raises std::runtime_error at that read and at every later one, and the
 * fixture keeps each record in a buffer of its exact size, so a sanitizer build catches overreads.
 */
#include "events/EventDataFieldList.h"
#include "archive/DataBuffer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace {

using testing::StrEq;
using testing::ThrowsMessage;

// These messages are compared exactly with StrEq. The out-of-bounds text is the same for every
// accessor, getField included, and the index message comes from DataBuffer when a string runs off
// the record.
constexpr const char* kOutOfBounds = "getRawFieldData(): fieldId out of bounds.";
constexpr const char* kIndexOutOfRange = "DataBuffer::operator [index] : index out of range.";
constexpr const char* kEmptyStringList = "StringList must have at least 1 string";

// The second argument is the byte size for Int, Uint and RawData, and the index of the counting
// field for VarRawData and StringList (-1 lets a VarRawData run to the end). String ignores it, so
// the default 0 makes a counted field take its count from field 0.
EventDataField field(EventDataField::Type type, int sizeOrReferent = 0) {
    return EventDataField(type, sizeOrReferent);
}

// A field list over a record held in a buffer of exactly the record's size, so that a read
// past the record is caught by the address sanitizer.
class FieldListTest : public testing::Test {
protected:
    // Clears the declared fields first, so each test's layout starts again from field 0.
    void declare(std::initializer_list<EventDataField> fields) {
        list.clearFields();
        for (const EventDataField& f : fields) {
            list.addField(f);
        }
    }

    // Copies the bytes into the fixture's own buffer and points the list at it. The list keeps
    // that pointer, so record must stay alive while reading, and calling this again forces a fresh
    // layout.
    void attach(const QByteArray& bytes) {
        record = DataBuffer(bytes.constData(), static_cast<unsigned>(bytes.size()));
        list.setData(&record);
    }

    // Start and end are inclusive byte indices into the record, and both read 0 until a read has
    // laid the fields out.
    std::pair<int, int> position(int fieldId) const {
        const EventDataField f = list.getField(fieldId);
        return {f.start, f.end};
    }

    // Copies the field's bytes out through getRawData so they can be compared as hex.
    QByteArray rawData(int fieldId) {
        DataBuffer out;
        list.getRawData(fieldId, out);
        return QByteArray(reinterpret_cast<const char*>(out.data()), out.size());
    }

    EventDataFieldList list;
    DataBuffer record;
};

// One record holding every kind of field, with the values the kinds are known for.
TEST_F(FieldListTest, LaysOutAndReadsEveryKind) {
    // Field 10 takes its length from field 9, field 12 its string count from field 11, and field
    // 13, with referent -1, takes whatever bytes remain.
    declare({field(EventDataField::Int, 1), field(EventDataField::Int, 2),
             field(EventDataField::Uint, 1), field(EventDataField::Uint, 2),
             field(EventDataField::Uint, 3), field(EventDataField::Uint, 4),
             field(EventDataField::String), field(EventDataField::String),
             field(EventDataField::RawData, 3), field(EventDataField::Uint, 1),
             field(EventDataField::VarRawData, 9), field(EventDataField::Uint, 2),
             field(EventDataField::StringList, 11), field(EventDataField::VarRawData, -1)});
    attach(QByteArray::fromHex("ff"
                               "fffe"
                               "c8"
                               "8001"
                               "010203"
                               "ffffffff"
                               "00") +
           QString::fromUtf8("h\u00e9llo").toUtf8() + QByteArray(1, '\0') +
           QByteArray::fromHex("aabbcc"
                               "03"
                               "112233"
                               "0002") +
           QByteArray("a\0bc\0", 5) + QByteArray::fromHex("dead"));

    // Int at 0 and 1..2; Uints of 1 to 4 bytes at 3, 4..5, 6..8 and 9..12; an empty String whose
    // NUL fills 13; "héllo" as six UTF-8 bytes plus NUL at 14..20; RawData at 21..23; a count of 3
    // at 24 giving 25..27; a count of 2 at 28..29 giving "a\0bc\0" at 30..34; and the last two
    // bytes for field 13.
    const std::vector<std::pair<int, int>> positions = {
        {0, 0},   {1, 2},   {3, 3},   {4, 5},   {6, 8},   {9, 12},  {13, 13},
        {14, 20}, {21, 23}, {24, 24}, {25, 27}, {28, 29}, {30, 34}, {35, 36}};
    for (int fieldId = 0; fieldId < static_cast<int>(positions.size()); ++fieldId) {
        // getField alone does not lay out, so every position still reads (0, 0) here.
        EXPECT_EQ(position(fieldId), std::make_pair(0, 0)) << "before layout, field " << fieldId;
    }
    short signedValue = 0;
    // This first read lays out every field at once, not just field 0.
    list.getInt(0, signedValue);
    for (int fieldId = 0; fieldId < static_cast<int>(positions.size()); ++fieldId) {
        EXPECT_EQ(position(fieldId), positions[fieldId]) << "field " << fieldId;
    }

    EXPECT_EQ(signedValue, -1);
    list.getInt(1, signedValue);
    EXPECT_EQ(signedValue, -2);
    int value = 0;
    list.getUint(4, value);
    // The three big-endian bytes 01 02 03 give 0x010203 = 66051.
    EXPECT_EQ(value, 66051);
    list.getUint(5, value);
    // Four 0xff bytes read into int come back as -1, and cast to unsigned they give 4294967295, so
    // all 32 bits survive.
    EXPECT_EQ(static_cast<unsigned>(value), 4294967295u);

    QString text = "unchanged";
    list.getString(6, text);
    // A lone NUL yields an empty but non-null QString that replaces "unchanged", and the field's
    // length of 1 counts the NUL.
    EXPECT_TRUE(text.isEmpty());
    EXPECT_FALSE(text.isNull());
    EXPECT_EQ(list.getField(6).length(), 1);
    list.getString(7, text);
    EXPECT_EQ(text, QString::fromUtf8("h\u00e9llo"));

    EXPECT_EQ(rawData(8).toHex(), "aabbcc");
    EXPECT_EQ(rawData(10).toHex(), "112233");
    EXPECT_EQ(rawData(13).toHex(), "dead");
    DataBuffer terminated;
    // Copies the three bytes and appends a NUL.
    list.getRawDataTerminated(8, terminated);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(terminated.data()), terminated.size()),
              QByteArray::fromHex("aabbcc00"));

    RawField raw;
    // RawField points into the attached record itself at offset 25, not at a copy, so it is valid
    // only as long as that record is.
    list.getRawFieldData(10, raw);
    EXPECT_EQ(raw.data, record.data() + 25);
    EXPECT_EQ(raw.length, 3u);

    std::vector<QString> strings;
    list.getStringList(12, strings);
    // The count of 2 in field 11 takes exactly two NUL-terminated strings.
    EXPECT_EQ(strings, (std::vector<QString>{"a", "bc"}));
}

// Counts, ids and sizes keep their unsigned value although char and short are signed here.
TEST_F(FieldListTest, UnsignedFieldsStayUnsigned) {
    // Field 3 takes its length from field 2 and field 5 its string count from field 4, and both
    // counting bytes are above 0x7f.
    declare({field(EventDataField::Uint, 1), field(EventDataField::Uint, 2),
             field(EventDataField::Uint, 1), field(EventDataField::VarRawData, 2),
             field(EventDataField::Uint, 1), field(EventDataField::StringList, 4)});
    // 0x82 = 130 bytes of 'x' fill field 3, then comes a count of 0xff; the 300 NULs hold more
    // empty strings than the 255 asked for.
    QByteArray bytes = QByteArray::fromHex("c8"
                                           "8001"
                                           "82") +
                       QByteArray(0x82, 'x') + QByteArray::fromHex("ff") + QByteArray(300, '\0');
    attach(bytes);

    int asInt = 0;
    unsigned short asShort = 0;
    unsigned char asChar = 0;
    // As a signed char, 0xc8 would be -56; every output type must give 200.
    list.getUint(0, asInt);
    list.getUint(0, asShort);
    list.getUint(0, asChar);
    EXPECT_EQ(asInt, 200);
    EXPECT_EQ(asShort, 200);
    EXPECT_EQ(asChar, 200);

    list.getUint(1, asInt);
    list.getUint(1, asShort);
    // 0x8001 = 32769, which is past the range of a signed short.
    EXPECT_EQ(asInt, 32769);
    EXPECT_EQ(asShort, 32769);

    // A count read as signed would give -126 here instead of 130.
    EXPECT_EQ(list.getField(3).length(), 0x82);
    std::vector<QString> strings;
    list.getStringList(5, strings);
    // Only 255 of the 300 available empty strings are taken, so the count bounds the list.
    EXPECT_EQ(strings.size(), 255u);
}

// Every wrong-kind, wrong-size or out-of-range read raises its own message. A failing integer read
// leaves 0 in its output, while failing string, list and raw reads leave their outputs as they
// were.
TEST_F(FieldListTest, AccessorErrorsAndTheirOutputs) {
    declare({field(EventDataField::Int, 3), field(EventDataField::Uint, 3),
             field(EventDataField::Uint, 2), field(EventDataField::String)});
    // The fields are a 3-byte Int at 0..2, a 3-byte Uint at 3..5, a 2-byte Uint at 6..7 and the
    // String "A" at 8..9.
    attach(QByteArray::fromHex("010203"
                               "040506"
                               "0708"
                               "4100"));
    short signedValue = 7;
    int value = 7;
    unsigned short shortValue = 7;
    unsigned char charValue = 7;

    struct Case {
        std::function<void()> read;
        const char* message;
    };
    // The short overload of getInt accepts fields of 1 or 2 bytes and the char overload of getUint
    // only 1 byte; ids -1 and 4 fall outside the four declared fields.
    const std::vector<Case> cases = {
        {[&] { list.getInt(0, signedValue); },
         "getInt(fieldId, short): data's size is not between 1 and 2, inclusive."},
        {[&] { list.getInt(1, signedValue); }, "getInt(): the field is not of type Int."},
        {[&] { list.getUint(0, value); }, "getUint(): the field is not of type Uint."},
        {[&] { list.getUint(3, shortValue); }, "getUint(): the field is not of type Uint."},
        {[&] { list.getUint(1, shortValue); },
         "getUint(fieldId, short): data's size is not between 1 and 2, inclusive."},
        {[&] { list.getUint(2, charValue); }, "getUint(fieldId, char): data's size is not 1."},
        {[&] { list.getUint(-1, value); }, kOutOfBounds},
        {[&] { list.getUint(4, value); }, kOutOfBounds},
        {[&] { list.getField(4); }, kOutOfBounds},
        {[&] { list.getField(-1); }, kOutOfBounds},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(c.read, ThrowsMessage<std::runtime_error>(StrEq(c.message))) << c.message;
    }
    // Each output started at 7, so a 0 shows that the failing accessor cleared its output before
    // raising.
    EXPECT_EQ(signedValue, 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(shortValue, 0);
    EXPECT_EQ(charValue, 0);

    QString text = "kept";
    std::vector<QString> strings = {"kept"};
    DataBuffer raw(2, true, 9);
    // Id 9 is past the fields, field 3 is a String rather than a StringList, and -1 is out of
    // range.
    EXPECT_THROW(list.getString(9, text), std::runtime_error);
    EXPECT_THROW(list.getStringList(3, strings), std::runtime_error);
    EXPECT_THROW(list.getRawData(-1, raw), std::runtime_error);
    // Unlike the integer readers, these leave the caller's text, list and buffer untouched when
    // they fail.
    EXPECT_EQ(text, "kept");
    EXPECT_EQ(strings, std::vector<QString>{"kept"});
    EXPECT_EQ(raw.size(), 2u);
}

// Without a record every read raises the out-of-bounds error, though getField still returns the
// declared descriptor.
TEST_F(FieldListTest, ReadingWithoutARecordIsOutOfBounds) {
    declare({field(EventDataField::Uint, 2)});
    int value = 5;
    EXPECT_THAT([&] { list.getUint(0, value); },
                ThrowsMessage<std::runtime_error>(StrEq(kOutOfBounds)));
    EXPECT_EQ(list.getField(0).size, 2);

    attach(QByteArray::fromHex("0102"));
    list.getUint(0, value);
    // The big-endian bytes 01 02 give 258.
    EXPECT_EQ(value, 258);
    // Detaching with null makes the next read raise again.
    list.setData(nullptr);
    EXPECT_THROW(list.getUint(0, value), std::runtime_error);
}

// A fault anywhere in the record raises at the first read, whatever field is asked for, and
// again at every later read.
TEST_F(FieldListTest, RecordFaultsRaiseAtEveryRead) {
    struct Case {
        const char* name;
        std::vector<EventDataField> fields;
        QByteArray record;
        const char* message;
    };
    // In the first case "ab" ends with a NUL but "cd" runs off the record. In the second, a
    // one-byte record puts the string at index 1, past the end. In the third, a count of 0 leaves
    // a StringList that must hold at least one string.
    const std::vector<Case> cases = {
        {"unterminated last string",
         {field(EventDataField::Uint, 1), field(EventDataField::String),
          field(EventDataField::String)},
         QByteArray("\x01"
                    "ab\0cd",
                    6),
         kIndexOutOfRange},
        {"string starting at the end",
         {field(EventDataField::Uint, 1), field(EventDataField::String)},
         QByteArray::fromHex("01"),
         kIndexOutOfRange},
        {"string list of no strings",
         {field(EventDataField::Uint, 1), field(EventDataField::StringList, 0)},
         QByteArray("\0a\0", 3),
         kEmptyStringList},
    };
    // Field 0 is always a whole 1-byte Uint, so the fault lies elsewhere in the record and is
    // still reported when only field 0 is asked for.
    for (const Case& c : cases) {
        list.clearFields();
        for (const EventDataField& f : c.fields) {
            list.addField(f);
        }
        attach(c.record);
        int value = 9;
        // The second read raises the same error as the first.
        for (int attempt = 0; attempt < 2; ++attempt) {
            EXPECT_THAT([&] { list.getUint(0, value); },
                        ThrowsMessage<std::runtime_error>(StrEq(c.message)))
                << c.name;
        }
        // The integer output is cleared even though the fault lies in another field.
        EXPECT_EQ(value, 0) << c.name;
    }
}

// Every kind of field in a record too short for it: the read raises, and nothing is read
// outside the record.
TEST_F(FieldListTest, TruncatedRecordsOfEveryKindRaise) {
    struct Case {
        const char* name;
        std::vector<EventDataField> fields;
        QByteArray record;
        const char* message; // null: the field named by failingField does not fit
        int failingField;
    };
    // Strings that lack their NUL fail with DataBuffer's index error, and every other kind fails
    // with the layout message. Counts of 4 and 0xff ask for more bytes than follow them, and a
    // 2-byte count in a 1-byte record fails at field 0 itself.
    const std::vector<Case> cases = {
        {"Int in an empty record", {field(EventDataField::Int, 1)}, {}, nullptr, 0},
        {"Int of 2 bytes in 1",
         {field(EventDataField::Int, 2)},
         QByteArray::fromHex("ff"),
         nullptr,
         0},
        {"Uint of 4 bytes in 3",
         {field(EventDataField::Uint, 4)},
         QByteArray::fromHex("010203"),
         nullptr,
         0},
        {"Uint after a string",
         {field(EventDataField::String), field(EventDataField::Uint, 2)},
         QByteArray("ab\0\x01", 4),
         nullptr,
         1},
        {"RawData of 3 bytes in 2",
         {field(EventDataField::RawData, 3)},
         QByteArray::fromHex("0102"),
         nullptr,
         0},
        {"String in an empty record", {field(EventDataField::String)}, {}, kIndexOutOfRange, 0},
        {"String without NUL",
         {field(EventDataField::String)},
         QByteArray("abc"),
         kIndexOutOfRange,
         0},
        {"VarRawData counting past the end",
         {field(EventDataField::Uint, 2), field(EventDataField::VarRawData, 0)},
         QByteArray::fromHex("0004aabbcc"),
         nullptr,
         1},
        {"VarRawData counting 0xFF in one byte",
         {field(EventDataField::Uint, 1), field(EventDataField::VarRawData, 0)},
         QByteArray::fromHex("ffaabb"),
         nullptr,
         1},
        {"StringList count in a record too short for it",
         {field(EventDataField::Uint, 2), field(EventDataField::StringList, 0)},
         QByteArray::fromHex("00"),
         nullptr,
         0},
    };
    for (const Case& c : cases) {
        list.clearFields();
        for (const EventDataField& f : c.fields) {
            list.addField(f);
        }
        attach(c.record);
        DataBuffer out;
        // Reading the last field runs the whole layout, so the message names the first field that
        // does not fit. In "Uint after a string", for example, field 1's two bytes would start at
        // index 3 of a four-byte record.
        const int last = static_cast<int>(c.fields.size()) - 1;
        try {
            list.getRawData(last, out);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const std::runtime_error& error) {
            // Builds the layout message from failingField when the case gives no message of its
            // own.
            const std::string expected = c.message != nullptr ? c.message
                                                              : "layoutFields(): field " +
                                                                    std::to_string(c.failingField) +
                                                                    " does not fit in the record.";
            EXPECT_EQ(error.what(), expected) << c.name;
        }
    }
}

// A StringList stops at the record's end even when its count asks for more, and a VarRawData with
// referent -1 may be empty.
TEST_F(FieldListTest, OpenEndedFieldsStopAtTheRecordsEnd) {
    declare({field(EventDataField::Uint, 2), field(EventDataField::StringList, 0),
             field(EventDataField::VarRawData, -1)});

    // Three strings announced, one and a half present.
    attach(QByteArray::fromHex("0003") + QByteArray("one\0tw", 6));
    std::vector<QString> strings;
    list.getStringList(1, strings);
    EXPECT_EQ(strings, (std::vector<QString>{"one", "tw"}));
    // Bytes 2..7 hold "one\0tw". The unterminated "tw" is still taken, whereas a plain String
    // without its NUL raises.
    EXPECT_EQ(position(1), std::make_pair(2, 7));
    // Nothing is left after the list, so the open-ended field has length 0 and its terminated copy
    // is just the NUL.
    EXPECT_EQ(list.getField(2).length(), 0);
    EXPECT_TRUE(rawData(2).isEmpty());
    DataBuffer terminated;
    list.getRawDataTerminated(2, terminated);
    EXPECT_EQ(terminated.size(), 1u);
    EXPECT_EQ(terminated[0], 0);

    // No byte left at all for the strings.
    attach(QByteArray::fromHex("0002"));
    // A count of 2 with no bytes gives an empty list, whereas a count of 0 raises, as
    // RecordFaultsRaiseAtEveryRead shows.
    strings.clear();
    list.getStringList(1, strings);
    EXPECT_TRUE(strings.empty());
    EXPECT_EQ(list.getField(1).length(), 0);
}

TEST_F(FieldListTest, LaysOutOncePerAttachedRecord) {
    declare({field(EventDataField::String), field(EventDataField::Uint, 1)});
    // "abc\0" fills bytes 0..3 and the Uint sits at 4.
    attach(QByteArray("abc\0\x05", 5));
    int value = 0;
    list.getUint(1, value);
    EXPECT_EQ(value, 5);

    // Moving the NUL changes nothing until the record is attached again.
    record[1] = '\0';
    // The kept layout still puts the Uint at 4, so the edited byte is not seen.
    list.getUint(1, value);
    EXPECT_EQ(value, 5);
    // Re-attaching lays the fields out again: the string now ends at index 1 and the Uint moves to
    // index 2, which holds 'c'.
    list.setData(&record);
    list.getUint(1, value);
    EXPECT_EQ(value, 'c');
}

// Fixed kinds keep the size with referent -1, and String drops its argument. Counted kinds keep
// the argument as referent with size -1, and RawData alone may exceed 4 bytes.
TEST(EventDataField, DescriptorsByKind) {
    const EventDataField fixed(EventDataField::Uint, 3);
    EXPECT_EQ(fixed.size, 3);
    EXPECT_EQ(fixed.referent, -1);
    EXPECT_EQ(fixed.length(), 3);
    const EventDataField text(EventDataField::String, 7);
    EXPECT_EQ(text.size, -1);
    EXPECT_EQ(text.referent, -1);
    const EventDataField counted(EventDataField::VarRawData, 2);
    EXPECT_EQ(counted.size, -1);
    EXPECT_EQ(counted.referent, 2);
    const EventDataField anySize(EventDataField::RawData, 48);
    EXPECT_EQ(anySize.length(), 48);
}

TEST(EventDataFieldDeathTest, DescriptorFaultsAreAssertions) {
    // The threadsafe style runs each death statement in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Int and Uint sizes must lie in 1..4 (only RawData may be larger), and no argument below -1
    // is accepted.
    EXPECT_DEATH(EventDataField(EventDataField::Int, 5),
                 "type == RawData \\|\\| \\(sizeOrReferent >= 1 && sizeOrReferent <= 4\\)");
    EXPECT_DEATH(EventDataField(EventDataField::StringList, -2), "sizeOrReferent >= -1");
    // 6 lies inside the enumeration's range of values but names no kind.
    EXPECT_DEATH(EventDataField(static_cast<EventDataField::Type>(6), 0), "type == String");

    EventDataFieldList list;
    list.addField(EventDataField(EventDataField::Uint, 1));
    // A counted field must name an earlier field. Referent 1 would be the field itself in this
    // one-field list, and -1 names none, so a StringList cannot be open-ended the way a VarRawData
    // can.
    EXPECT_DEATH(list.addField(EventDataField(EventDataField::StringList, 1)),
                 "countedByEarlierField");
    EXPECT_DEATH(list.addField(EventDataField(EventDataField::StringList, -1)),
                 "countedByEarlierField");
}

} // namespace
