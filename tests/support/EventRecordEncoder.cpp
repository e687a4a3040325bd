/*
 * Builds each event record as a byte string by chaining RecordBytes appenders in field order.
 * Integers go through RecordingWriter::bigEndian at their field width, strings are UTF-8 with a
 * closing NUL, and reserved fields are written as zeros. Each encoder returns only the record's
 * fields. Nothing in the bytes names the event type, so the caller pairs each record with its
 * type.
 */
#include "EventRecordEncoder.h"

#include "RecordingWriter.h"

#include <stdexcept>

namespace {

// Appends fields to a record.
class RecordBytes {
public:
    // Each appender returns *this so that a whole record is one chain ending in bytes().
    RecordBytes& u8(quint8 value) { return integer(value, 1); }
    RecordBytes& u16(quint16 value) { return integer(value, 2); }
    // The signed value is cast to its two's-complement unsigned form, so -1 becomes 0xFFFF and is
    // written FF FF.
    RecordBytes& i16(qint16 value) { return integer(static_cast<quint16>(value), 2); }
    RecordBytes& u32(quint32 value) { return integer(value, 4); }

    // The value arrives as 32 bits, so the range is checked here; 0xFFFFFF writes FF FF FF, and
    // 0x1000000 throws instead of being cut short.
    RecordBytes& u24(quint32 value) {
        if (value > 0xFFFFFFu) {
            throw std::invalid_argument("value does not fit in 3 bytes");
        }
        return integer(value, 3);
    }

    // Three bytes, red then green then blue, with no alpha; QColor channels already lie in 0..255.
    RecordBytes& rgb(const QColor& colour) {
        return u8(static_cast<quint8>(colour.red()))
            .u8(static_cast<quint8>(colour.green()))
            .u8(static_cast<quint8>(colour.blue()));
    }

    // An empty string writes a lone NUL. An embedded NUL would end the string early for a reader,
    // so it throws.
    RecordBytes& text(const QString& value) {
        const QByteArray utf8 = value.toUtf8();
        if (utf8.contains('\0')) {
            throw std::invalid_argument("a record string cannot hold a NUL");
        }
        m_bytes += utf8;
        m_bytes += '\0';
        return *this;
    }

    // No length or terminator is added; the bytes must carry their own framing, as update
    // rectangles and palettes do.
    RecordBytes& raw(const QByteArray& bytes) {
        m_bytes += bytes;
        return *this;
    }

    QByteArray bytes() const { return m_bytes; }

private:
    // Appends value at width size, most significant byte first, so u16(0x0102) appends 01 02.
    RecordBytes& integer(quint32 value, int size) {
        m_bytes += RecordingWriter::bigEndian(value, size);
        return *this;
    }

    QByteArray m_bytes;
};

// Zero bytes between the fixed fields of the conference record and its strings.
constexpr int kConferenceInfoPadding = 48;

} // namespace

// The fixed fields take 26 bytes and the padding 48 more, so the first string starts at offset 74.
// logoSize goes into 3 bytes and throws above 0xFFFFFF. The second bold line is written before the
// first.
QByteArray
EventRecordEncoder::conferenceInfo(quint32 startTime, quint8 logoEncoding, quint32 logoOffset,
                                   quint32 logoSize, const QString& presenterFirst,
                                   const QString& presenterSecond, const QString& italicLine,
                                   const QString& secondBoldLine, const QString& firstBoldLine) {
    return RecordBytes()
        .u32(startTime)
        .u32(0)
        .u8(0)
        .u24(0)
        .u24(0)
        .u16(0)
        .u8(logoEncoding)
        .u32(logoOffset)
        .u24(logoSize)
        .u8(0)
        .raw(QByteArray(kConferenceInfoPadding, '\0'))
        .text(presenterFirst)
        .text(presenterSecond)
        .text(italicLine)
        .text(secondBoldLine)
        .text(firstBoldLine)
        .bytes();
}

// Three bytes: the id, then the kind.
QByteArray EventRecordEncoder::contentAllocate(quint16 contentId, quint8 kind) {
    return RecordBytes().u16(contentId).u8(kind).bytes();
}

// Same two-byte layout as contentShow and appShareReset; only the event type the caller attaches
// tells them apart.
QByteArray EventRecordEncoder::contentDeallocate(quint16 contentId) {
    return RecordBytes().u16(contentId).bytes();
}

QByteArray EventRecordEncoder::contentShow(quint16 contentId) {
    return RecordBytes().u16(contentId).bytes();
}

// Titles are written in list order with no check against slideCount, so two titles under a count
// of 4 leave a reader short of strings.
QByteArray EventRecordEncoder::slideDeck(quint16 deckId, quint16 slideCount, const QString& title,
                                         const QString& subtitle, const QStringList& slideTitles) {
    RecordBytes record;
    record.u16(deckId).u16(slideCount).text(title).text(subtitle);
    for (const QString& slideTitle : slideTitles) {
        record.text(slideTitle);
    }
    return record.bytes();
}

QByteArray EventRecordEncoder::slides10(quint16 ignored) {
    return RecordBytes().u16(ignored).bytes();
}

// Sixteen fixed bytes, then the text; the default empty text adds one NUL, giving 17 bytes.
QByteArray EventRecordEncoder::slideImage(quint16 deckId, quint16 slideNumber, quint8 encoding,
                                          quint32 blockOffset, quint32 blockSize,
                                          const QString& ignoredText) {
    return RecordBytes()
        .u16(deckId)
        .u16(slideNumber)
        .u8(encoding)
        .u16(0)
        .u16(0)
        .u32(blockOffset)
        .u24(blockSize)
        .text(ignoredText)
        .bytes();
}

QByteArray EventRecordEncoder::slides12(quint16 firstIgnored, quint16 secondIgnored) {
    return RecordBytes().u16(firstIgnored).u16(secondIgnored).bytes();
}

// Six bytes: content, deck, then slide number.
QByteArray EventRecordEncoder::slideShow(quint16 contentId, quint16 deckId, quint16 slideNumber) {
    return RecordBytes().u16(contentId).u16(deckId).u16(slideNumber).bytes();
}

// Duration gets only 3 bytes and throws above 0xFFFFFF; 12 fixed bytes precede the URL.
QByteArray EventRecordEncoder::audioStream(quint8 mediaType, quint32 duration, quint32 clipOffset,
                                           quint32 clipLength, const QString& url) {
    return RecordBytes()
        .u8(mediaType)
        .u24(duration)
        .u32(clipOffset)
        .u32(clipLength)
        .text(url)
        .bytes();
}

QByteArray EventRecordEncoder::appShareReset(quint16 contentId) {
    return RecordBytes().u16(contentId).bytes();
}

// Fourteen bytes, with two zero 16-bit fields between the encoding and the block offset.
QByteArray EventRecordEncoder::appShareFrame(quint16 contentId, quint8 encoding,
                                             quint32 blockOffset, quint32 blockSize) {
    return RecordBytes()
        .u16(contentId)
        .u8(encoding)
        .u16(0)
        .u16(0)
        .u32(blockOffset)
        .u24(blockSize)
        .bytes();
}

// A 3-byte header, then rects as given; two updateRectangle results with rectCount 2 give 3 + 32 =
// 35 bytes.
QByteArray EventRecordEncoder::appShareUpdate(quint16 contentId, quint8 rectCount,
                                              const QByteArray& rects) {
    return RecordBytes().u16(contentId).u8(rectCount).raw(rects).bytes();
}

// 1 + 2 + 2 + 4 + 4 + 3 = 16 bytes, with a zero 32-bit field before the block offset.
QByteArray EventRecordEncoder::updateRectangle(quint8 encoding, quint16 x, quint16 y,
                                               quint32 blockOffset, quint32 blockSize) {
    return RecordBytes().u8(encoding).u16(x).u16(y).u32(0).u32(blockOffset).u24(blockSize).bytes();
}

// With the default empty palette, the record is just its 3-byte header.
QByteArray EventRecordEncoder::appSharePalette(quint16 contentId, quint8 paletteType,
                                               const QByteArray& palette) {
    return RecordBytes().u16(contentId).u8(paletteType).raw(palette).bytes();
}

QByteArray EventRecordEncoder::appSharePointer(quint16 contentId, quint16 x, quint16 y,
                                               quint8 pointerKind) {
    return RecordBytes().u16(contentId).u16(x).u16(y).u8(pointerKind).bytes();
}

// Twenty-one bytes; the position is signed and the size unsigned.
QByteArray EventRecordEncoder::annotationImage(quint16 cID, quint16 aID, quint8 zFlag,
                                               quint8 encoding, qint16 x, qint16 y, quint16 width,
                                               quint16 height, quint32 blockOffset,
                                               quint32 blockSize) {
    return RecordBytes()
        .u16(cID)
        .u16(aID)
        .u8(zFlag)
        .u8(encoding)
        .i16(x)
        .i16(y)
        .u16(width)
        .u16(height)
        .u32(blockOffset)
        .u24(blockSize)
        .bytes();
}

// Twenty-eight bytes: the two corners as signed pairs, the pen width, pen and fill as three bytes
// each, then the extra block's offset and 3-byte size.
QByteArray EventRecordEncoder::annotationShape(quint16 cID, quint16 aID, quint8 zFlag, quint8 shape,
                                               qint16 x1, qint16 y1, qint16 x2, qint16 y2,
                                               quint8 penWidth, const QColor& pen,
                                               const QColor& fill, quint32 extraOffset,
                                               quint32 extraDataSize) {
    return RecordBytes()
        .u16(cID)
        .u16(aID)
        .u8(zFlag)
        .u8(shape)
        .i16(x1)
        .i16(y1)
        .i16(x2)
        .i16(y2)
        .u8(penWidth)
        .rgb(pen)
        .rgb(fill)
        .u32(extraOffset)
        .u24(extraDataSize)
        .bytes();
}

// Fourteen fixed bytes, then three NUL-ended strings: family, style hint, then text.
QByteArray EventRecordEncoder::annotationText(quint16 cID, quint16 aID, quint8 zFlag, qint16 x,
                                              qint16 y, const QColor& colour, quint8 fontSize,
                                              quint8 styleFlags, const QString& family,
                                              const QString& styleHint, const QString& text) {
    return RecordBytes()
        .u16(cID)
        .u16(aID)
        .u8(zFlag)
        .i16(x)
        .i16(y)
        .rgb(colour)
        .u8(fontSize)
        .u8(styleFlags)
        .text(family)
        .text(styleHint)
        .text(text)
        .bytes();
}

// Thirteen bytes; unlike annotationImage, width and height here are signed.
QByteArray EventRecordEncoder::annotationMove(quint16 cID, quint16 aID, quint8 zFlag, qint16 x,
                                              qint16 y, qint16 width, qint16 height) {
    return RecordBytes().u16(cID).u16(aID).u8(zFlag).i16(x).i16(y).i16(width).i16(height).bytes();
}

QByteArray EventRecordEncoder::annotationCanvasSize(quint16 cID, quint16 width, quint16 height) {
    return RecordBytes().u16(cID).u16(width).u16(height).bytes();
}

QByteArray EventRecordEncoder::annotationDelete(quint16 cID, quint16 aID) {
    return RecordBytes().u16(cID).u16(aID).bytes();
}

QByteArray EventRecordEncoder::annotationClear(quint16 cID) {
    return RecordBytes().u16(cID).bytes();
}
