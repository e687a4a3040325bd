/*
 * Turns annotation records into calls on the whiteboard of their content: each handler attaches
 * the record, reads all the fields it uses, looks up the whiteboard by content id and then adds,
 * moves, resizes, deletes or clears. Every field read comes before that lookup, so an error a read
 * raises surfaces even for a content with no whiteboard. Image and shape records then fetch a
 * media block by offset and size, and an image block is decoded into a QImage first. Text records
 * take their font from a per-handler cache keyed by family, mapped style hint, pixel size and
 * style flags.
 */
#include "events/EventHandler_ANNOTATION.h"

#include "archive/DiagnosticLog.h"
#include "events/RecordFields.h"
#include "events/RecordReads.h"
#include "viewer/ContentWhiteboard.h"
#include "viewer/ImageFormat.h"
#include "viewer/Viewer.h"

#include <QColor>
#include <QImage>
#include <QtDebug>

namespace {

constexpr unsigned char kItalic = 1;
constexpr unsigned char kBold = 2;
constexpr unsigned char kUnderline = 4;
constexpr unsigned char kStrikeOut = 8;

// Reads three 8-bit fields as red, green and blue; the QColor built from them is fully opaque.
QColor colourOf(EventDataFieldList& fields, int red, int green, int blue) {
    return QColor(RecordReads::uint8(fields, red), RecordReads::uint8(fields, green),
                  RecordReads::uint8(fields, blue));
}

// Matches case-sensitively: "serif", an empty name or any unknown name all give SansSerif.
QFont::StyleHint styleHintNamed(const QString& name) {
    if (name == QLatin1String("Serif")) {
        return QFont::Serif;
    }
    if (name == QLatin1String("Fixed")) {
        return QFont::TypeWriter;
    }
    if (name == QLatin1String("Decorative")) {
        return QFont::Decorative;
    }
    return QFont::SansSerif;
}

// The picture of an image block; a null image when the block does not decode.
QImage decodePicture(const DataBuffer& block, unsigned char encoding) {
    // The block's size is narrowed to int for both image calls.
    const int size = static_cast<int>(block.size());
    QImage picture;
    // prepareImage sets up picture for the encoding before decodeImage fills it; only the decode's
    // return decides between that picture and a null image.
    ImageFormat::prepareImage(block.data(), size, encoding, picture);
    if (!ImageFormat::decodeImage(block.data(), size, encoding, &picture, 0, 0)) {
        return QImage();
    }
    return picture;
}

} // namespace

void EventHandler_ANNOTATION_IMAGE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short cID = RecordReads::uint16(m_fields, AnnotationImageField::ContentId);
    const unsigned short aID = RecordReads::uint16(m_fields, AnnotationImageField::AnnotationId);
    const unsigned char zFlag = RecordReads::uint8(m_fields, AnnotationImageField::ZFlag);
    const unsigned char encoding = RecordReads::uint8(m_fields, AnnotationImageField::Encoding);
    const short x = RecordReads::int16(m_fields, AnnotationImageField::X);
    const short y = RecordReads::int16(m_fields, AnnotationImageField::Y);
    const unsigned short width = RecordReads::uint16(m_fields, AnnotationImageField::Width);
    const unsigned short height = RecordReads::uint16(m_fields, AnnotationImageField::Height);
    // Offset and size are unsigned 32-bit and go to mediaBytes unchanged, and only after the
    // whiteboard is known to exist.
    const unsigned offset = RecordReads::uint32(m_fields, AnnotationImageField::BlockOffset);
    const unsigned size = RecordReads::uint32(m_fields, AnnotationImageField::BlockSize);
    qCDebug(lcOmbrevia, "ANNOTATION_IMAGE: cID=%u, aID=%u z=%u pt=%d,%d size=%d,%d", cID, aID,
            zFlag, x, y, width, height);
    ContentWhiteboard* whiteboard = m_viewer->getWhiteboard(cID);
    if (whiteboard == nullptr) {
        return;
    }
    const DataBuffer block = RecordReads::mediaBytes(eventData, offset, size);
    if (block.size() == 0) {
        return;
    }
    const QImage picture = decodePicture(block, encoding);
    if (!picture.isNull()) {
        whiteboard->addImage(aID, zFlag, &picture, x, y);
    }
}

void EventHandler_ANNOTATION_SHAPE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short cID = RecordReads::uint16(m_fields, AnnotationShapeField::ContentId);
    const unsigned short aID = RecordReads::uint16(m_fields, AnnotationShapeField::AnnotationId);
    const unsigned char zFlag = RecordReads::uint8(m_fields, AnnotationShapeField::ZFlag);
    const unsigned char shape = RecordReads::uint8(m_fields, AnnotationShapeField::Shape);
    const short x1 = RecordReads::int16(m_fields, AnnotationShapeField::X1);
    const short y1 = RecordReads::int16(m_fields, AnnotationShapeField::Y1);
    const short x2 = RecordReads::int16(m_fields, AnnotationShapeField::X2);
    const short y2 = RecordReads::int16(m_fields, AnnotationShapeField::Y2);
    const unsigned char penWidth = RecordReads::uint8(m_fields, AnnotationShapeField::PenWidth);
    // Pen and fill colours each come from three byte fields, read in red, green, blue order.
    const QColor pen = colourOf(m_fields, AnnotationShapeField::PenRed,
                                AnnotationShapeField::PenGreen, AnnotationShapeField::PenBlue);
    const QColor fill = colourOf(m_fields, AnnotationShapeField::FillRed,
                                 AnnotationShapeField::FillGreen, AnnotationShapeField::FillBlue);
    const unsigned extraOffset = RecordReads::uint32(m_fields, AnnotationShapeField::ExtraOffset);
    const unsigned extraDataSize =
        RecordReads::uint32(m_fields, AnnotationShapeField::ExtraDataSize);
    qCDebug(lcOmbrevia, "ANNOTATION_SHAPE: cID=%u aID=%u z=%u shape=%u pt1=%d,%d pt2=%d,%d pen=%u",
            cID, aID, zFlag, shape, x1, y1, x2, y2, penWidth);
    ContentWhiteboard* whiteboard = m_viewer->getWhiteboard(cID);
    if (whiteboard == nullptr) {
        return;
    }
    // Only the bytes that arrived are passed on: a range the recording does not hold gives none.
    const DataBuffer extra = RecordReads::mediaBytes(eventData, extraOffset, extraDataSize);
    // The pointer is null exactly when the length is zero, so addShape never gets a pointer with a
    // zero length or a null pointer with a non-zero one.
    whiteboard->addShape(aID, zFlag, shape, x1, y1, x2, y2, penWidth, pen, fill,
                         extra.size() != 0 ? extra.data() : nullptr, extra.size());
}

void EventHandler_ANNOTATION_TEXT::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short cID = RecordReads::uint16(m_fields, AnnotationTextField::ContentId);
    const unsigned short aID = RecordReads::uint16(m_fields, AnnotationTextField::AnnotationId);
    const unsigned char zFlag = RecordReads::uint8(m_fields, AnnotationTextField::ZFlag);
    const short x = RecordReads::int16(m_fields, AnnotationTextField::X);
    const short y = RecordReads::int16(m_fields, AnnotationTextField::Y);
    const QColor colour = colourOf(m_fields, AnnotationTextField::Red, AnnotationTextField::Green,
                                   AnnotationTextField::Blue);
    const unsigned char pixelSize = RecordReads::uint8(m_fields, AnnotationTextField::PixelSize);
    const unsigned char styleFlags = RecordReads::uint8(m_fields, AnnotationTextField::StyleFlags);
    const QString family = RecordReads::text(m_fields, AnnotationTextField::Family);
    const QString styleHint = RecordReads::text(m_fields, AnnotationTextField::StyleHint);
    const QString text = RecordReads::text(m_fields, AnnotationTextField::Text);
    // The text is converted to the local 8-bit encoding only for the log line.
    qCDebug(lcOmbrevia, "ANNOTATION_TEXT: cID=%u, aID=%u z=%u pt=%d,%d size=%d, text=%s", cID, aID,
            zFlag, x, y, pixelSize, text.toLocal8Bit().constData());
    ContentWhiteboard* whiteboard = m_viewer->getWhiteboard(cID);
    if (whiteboard == nullptr) {
        return;
    }
    // The font is looked up only after the whiteboard is found, so dropped events never touch the
    // font cache.
    whiteboard->addText(aID, zFlag, x, y, colour,
                        textFont(family, styleHint, pixelSize, styleFlags), text);
}

QFont EventHandler_ANNOTATION_TEXT::textFont(const QString& family, const QString& styleHint,
                                             unsigned char pixelSize, unsigned char styleFlags) {
    // The key holds the mapped hint, not its name: "Foo" and "" share the SansSerif entry, while
    // each distinct family still gets an entry of its own.
    const QFont::StyleHint hint = styleHintNamed(styleHint);
    const FontKey key{family, hint, pixelSize, styleFlags};
    // A hit returns the stored font without building anything; only a miss calls makeFont.
    auto found = m_fonts.find(key);
    if (found == m_fonts.end()) {
        // Eviction is all or nothing: with 256 fonts cached, the 257th distinct key clears the map
        // and is then stored alone, leaving one entry.
        if (m_fonts.size() >= kMaxCachedFonts) {
            m_fonts.clear();
        }
        // emplace returns an iterator to the new entry as the first member of its pair.
        found = m_fonts.emplace(key, makeFont(family, hint, pixelSize, styleFlags)).first;
    }
    // Each caller gets its own QFont copy of the cached value.
    return found->second;
}

QFont EventHandler_ANNOTATION_TEXT::makeFont(const QString& family, QFont::StyleHint styleHint,
                                             unsigned char pixelSize, unsigned char styleFlags) {
    // The record's family only carries the style hint here; QFont::defaultFamily then names the
    // family the platform picks for that hint.
    QFont presenterFont(family);
    presenterFont.setStyleHint(styleHint, QFont::PreferDefault);
    QFont font(presenterFont.defaultFamily());
    // Each flag bit is tested on its own: styleFlags 6 is bold and underlined, neither italic nor
    // struck out, and bits 16 and up are ignored.
    font.setWeight((styleFlags & kBold) != 0 ? QFont::Bold : QFont::Normal);
    font.setItalic((styleFlags & kItalic) != 0);
    font.setUnderline((styleFlags & kUnderline) != 0);
    font.setStrikeOut((styleFlags & kStrikeOut) != 0);
    // A pixel size of zero keeps the size the new QFont already has.
    if (pixelSize > 0) {
        font.setPixelSize(pixelSize);
    }
    return font;
}

void EventHandler_ANNOTATION_MOVE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short cID = RecordReads::uint16(m_fields, AnnotationMoveField::ContentId);
    const unsigned short aID = RecordReads::uint16(m_fields, AnnotationMoveField::AnnotationId);
    const unsigned char zFlag = RecordReads::uint8(m_fields, AnnotationMoveField::ZFlag);
    const short x = RecordReads::int16(m_fields, AnnotationMoveField::X);
    const short y = RecordReads::int16(m_fields, AnnotationMoveField::Y);
    // Width and height are signed here, unlike the unsigned size of an image record.
    const short width = RecordReads::int16(m_fields, AnnotationMoveField::Width);
    const short height = RecordReads::int16(m_fields, AnnotationMoveField::Height);
    qCDebug(lcOmbrevia, "ANNOTATION_MOVE: cID=%u, aID=%u z=%u pt=%d,%d size=%d,%d", cID, aID, zFlag,
            x, y, width, height);
    ContentWhiteboard* whiteboard = m_viewer->getWhiteboard(cID);
    if (whiteboard != nullptr) {
        // moveObject receives x, y, width and height exactly as read.
        whiteboard->moveObject(aID, zFlag, x, y, width, height);
    }
}

void EventHandler_ANNOTATION_CANVAS_SIZE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short cID = RecordReads::uint16(m_fields, AnnotationCanvasSizeField::ContentId);
    const unsigned short width = RecordReads::uint16(m_fields, AnnotationCanvasSizeField::Width);
    const unsigned short height = RecordReads::uint16(m_fields, AnnotationCanvasSizeField::Height);
    // This handler writes no log line; width and height go to the canvas unchanged.
    ContentWhiteboard* whiteboard = m_viewer->getWhiteboard(cID);
    if (whiteboard != nullptr) {
        whiteboard->resizeCanvas(width, height);
    }
}

void EventHandler_ANNOTATION_DELETE::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    const unsigned short cID = RecordReads::uint16(m_fields, AnnotationDeleteField::ContentId);
    const unsigned short aID = RecordReads::uint16(m_fields, AnnotationDeleteField::AnnotationId);
    qCDebug(lcOmbrevia, "ANNOTATION_DELETE: cID=%u aID=%d", cID, aID);
    ContentWhiteboard* whiteboard = m_viewer->getWhiteboard(cID);
    if (whiteboard != nullptr) {
        whiteboard->deleteObject(aID, true);
    }
}

void EventHandler_ANNOTATION_CLEAR::handleEvent(const IndexEntry*, EventData* eventData) {
    const AttachedRecord attached(m_fields, eventData);
    // The content id is read inside the lookup call, still before any use of the whiteboard.
    ContentWhiteboard* whiteboard =
        m_viewer->getWhiteboard(RecordReads::uint16(m_fields, AnnotationClearField::ContentId));
    if (whiteboard != nullptr) {
        whiteboard->clearAll(true);
    }
}
