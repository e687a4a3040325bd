/*
 * Fills the billboard from a conference-info record: the start time, logo location and five
 * strings are read first and turned into an HTML info text, then the logo is decoded from media
 * data or replaced by the default, and in standalone mode the main window is shown. A local
 * RecordAttachment detaches the record when handleEvent returns.
 */
#include "events/EventHandler_CONFERENCE_INFO.h"

#include "archive/Archive.h"
#include "archive/Assert.h"
#include "archive/DataBuffer.h"
#include "archive/Globals.h"
#include "events/EventData.h"
#include "events/RecordFields.h"
#include "viewer/Billboard.h"
#include "viewer/ImageFormat.h"
#include "viewer/MainWidget.h"

#include <QDateTime>
#include <QImage>
#include <QLocale>
#include <QWidget>

namespace {

using Field = ConferenceInfoField::Id;

// Detaches the record from the field list when the handler is done with it.
struct RecordAttachment {
    RecordAttachment(EventDataFieldList& fields, DataBuffer* record) : m_fields(fields) {
        m_fields.setData(record);
    }
    ~RecordAttachment() { m_fields.setData(nullptr); }
    EventDataFieldList& m_fields;
};

// Only GIF, PNG and JPEG pass; any other encoding takes the default-logo path in showLogo.
bool decodesIntoEmptyImage(int encoding) {
    return encoding == ImageFormat::IMAGE_GIF || encoding == ImageFormat::IMAGE_PNG ||
           encoding == ImageFormat::IMAGE_JPEG;
}

} // namespace

void EventHandler_CONFERENCE_INFO::handleEvent(const IndexEntry*, EventData* eventData) {
    // m_billboard must be set before the first conference-info event reaches this handler.
    OMBREVIA_ASSERT(m_billboard);
    RecordAttachment attachment(m_fields, eventData->data());
    int startTime = 0;
    int encoding = 0;
    int logoOffset = 0;
    int logoSize = 0;
    m_fields.getUint(Field::StartTime, startTime);
    m_fields.getUint(Field::LogoEncoding, encoding);
    m_fields.getUint(Field::LogoOffset, logoOffset);
    m_fields.getUint(Field::LogoSize, logoSize);
    QString strings[5];
    // Field ids PresenterFirst through FirstBoldLine must be five consecutive values in the order
    // buildInfoText takes them: presenter first, presenter second, italic line, second bold line,
    // first bold line.
    for (int field = Field::PresenterFirst; field <= Field::FirstBoldLine; ++field) {
        m_fields.getString(field, strings[field - Field::PresenterFirst]);
    }
    m_billboard->setInfo(buildInfoText(unsigned(startTime), strings[0], strings[1], strings[2],
                                       strings[3], strings[4]));
    showLogo(eventData, encoding, unsigned(logoOffset), unsigned(logoSize));
    QWidget* window = MainWidget::get();
    // The window is shown only in standalone mode and only when MainWidget::get returns one.
    if (g_isStandalone && window != nullptr) {
        window->show();
    }
}

void EventHandler_CONFERENCE_INFO::showLogo(EventData* eventData, int encoding, unsigned offset,
                                            unsigned size) {
    // A logo in an encoding that cannot decode into an empty image shows the default logo.
    if (encoding == ImageFormat::IMAGE_NONE || !decodesIntoEmptyImage(encoding)) {
        m_billboard->setLogo(nullptr);
        return;
    }
    DataBuffer block;
    eventData->archive()->getMediaData(offset, size, block);
    QImage logo;
    // With no bytes for the block the billboard still gets an image, an empty QImage, rather than
    // nullptr.
    if (block.size() > 0) {
        ImageFormat::decodeImage(block.data(), int(block.size()), encoding, &logo, 0, 0);
    }
    m_billboard->setLogo(&logo);
}

QString EventHandler_CONFERENCE_INFO::escapeHtml(const QString& text) {
    QString escaped = text;
    // & is replaced first; done later, it would turn the &gt; and &lt; just written into &amp;gt;
    // and &amp;lt;. For example a<b becomes a&lt;b.
    escaped.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    escaped.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    escaped.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return escaped;
}

QString EventHandler_CONFERENCE_INFO::buildInfoText(
    unsigned startTime, const QString& presenterFirst, const QString& presenterSecond,
    const QString& italicLine, const QString& secondBoldLine, const QString& firstBoldLine) {
    QString text = QStringLiteral("<B>");
    if (!firstBoldLine.isEmpty()) {
        text += escapeHtml(firstBoldLine) + QStringLiteral("<BR><BR>");
    }
    if (!secondBoldLine.isEmpty()) {
        text += escapeHtml(secondBoldLine) + QStringLiteral("<BR>");
    }
    text += QStringLiteral("</B>");
    if (!presenterFirst.isEmpty() || !presenterSecond.isEmpty()) {
        // The space between the two parts is always written, so one empty part leaves a leading or
        // trailing space in the name.
        text += QStringLiteral("Presented by: ") + escapeHtml(presenterFirst) + QLatin1Char(' ') +
                escapeHtml(presenterSecond) + QStringLiteral("<BR>");
    }
    if (!italicLine.isEmpty()) {
        text += QStringLiteral("<I>") + escapeHtml(italicLine) + QStringLiteral("</I><BR>");
    }
    // startTime counts seconds since the epoch and is shown in local time; the English locale
    // fixes the month names and the am/pm marker, so 14:05 prints as 2:05 pm.
    const QDateTime start = QDateTime::fromSecsSinceEpoch(qint64(startTime));
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    text += QStringLiteral("<BR>Conference Date: ") +
            english.toString(start, QStringLiteral("MMMM d, yyyy"));
    text += QStringLiteral("<BR>Conference Time: ") +
            english.toString(start, QStringLiteral("h:mm ap"));
    text += QStringLiteral(" (local time)");
    return text;
}
