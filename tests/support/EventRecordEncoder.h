#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QStringList>

// Encodes the record of each event type from its fields, in record order and big-endian, for
// tests that write recordings. Fields the player ignores are written as zeros. Values that do
// not fit their field (a 3-byte value above 0xFFFFFF, a string holding a NUL) raise
// std::invalid_argument; damaged records are made by cutting or editing the result.
class EventRecordEncoder {
public:
    static QByteArray conferenceInfo(quint32 startTime, quint8 logoEncoding, quint32 logoOffset,
                                     quint32 logoSize, const QString& presenterFirst,
                                     const QString& presenterSecond, const QString& italicLine,
                                     const QString& secondBoldLine, const QString& firstBoldLine);

    static QByteArray contentAllocate(quint16 contentId, quint8 kind);
    static QByteArray contentDeallocate(quint16 contentId);
    static QByteArray contentShow(quint16 contentId);

    // slideCount is written as given, so it may disagree with the titles that follow.
    static QByteArray slideDeck(quint16 deckId, quint16 slideCount, const QString& title,
                                const QString& subtitle, const QStringList& slideTitles);
    static QByteArray slides10(quint16 ignored);
    static QByteArray slideImage(quint16 deckId, quint16 slideNumber, quint8 encoding,
                                 quint32 blockOffset, quint32 blockSize,
                                 const QString& ignoredText = QString());
    static QByteArray slides12(quint16 firstIgnored, quint16 secondIgnored);
    static QByteArray slideShow(quint16 contentId, quint16 deckId, quint16 slideNumber);

    static QByteArray audioStream(quint8 mediaType, quint32 duration, quint32 clipOffset,
                                  quint32 clipLength, const QString& url);

    static QByteArray appShareReset(quint16 contentId);
    static QByteArray appShareFrame(quint16 contentId, quint8 encoding, quint32 blockOffset,
                                    quint32 blockSize);
    // rectCount is written as given; rects are update rectangles back to back.
    static QByteArray appShareUpdate(quint16 contentId, quint8 rectCount, const QByteArray& rects);
    // One 16-byte update rectangle of an APPSHARE_UPDATE record.
    static QByteArray updateRectangle(quint8 encoding, quint16 x, quint16 y, quint32 blockOffset,
                                      quint32 blockSize);
    static QByteArray appSharePalette(quint16 contentId, quint8 paletteType,
                                      const QByteArray& palette = QByteArray());
    static QByteArray appSharePointer(quint16 contentId, quint16 x, quint16 y, quint8 pointerKind);

    static QByteArray annotationImage(quint16 cID, quint16 aID, quint8 zFlag, quint8 encoding,
                                      qint16 x, qint16 y, quint16 width, quint16 height,
                                      quint32 blockOffset, quint32 blockSize);
    static QByteArray annotationShape(quint16 cID, quint16 aID, quint8 zFlag, quint8 shape,
                                      qint16 x1, qint16 y1, qint16 x2, qint16 y2, quint8 penWidth,
                                      const QColor& pen, const QColor& fill, quint32 extraOffset,
                                      quint32 extraDataSize);
    static QByteArray annotationText(quint16 cID, quint16 aID, quint8 zFlag, qint16 x, qint16 y,
                                     const QColor& colour, quint8 fontSize, quint8 styleFlags,
                                     const QString& family, const QString& styleHint,
                                     const QString& text);
    static QByteArray annotationMove(quint16 cID, quint16 aID, quint8 zFlag, qint16 x, qint16 y,
                                     qint16 width, qint16 height);
    static QByteArray annotationCanvasSize(quint16 cID, quint16 width, quint16 height);
    static QByteArray annotationDelete(quint16 cID, quint16 aID);
    static QByteArray annotationClear(quint16 cID);
};
