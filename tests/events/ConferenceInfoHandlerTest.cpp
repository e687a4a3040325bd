/*
 * Tests the conference-info handler, which a router hands records to and which fills a Billboard.
 * Each record is encoded, wrapped in an EventData with a FakeArchive for logo bytes, and
 * dispatched; the tests compare the description built by buildInfoText and shown on the billboard,
 * the logo picked, whether the main window is shown by g_isStandalone, and that a truncated record
 * throws before the billboard changes. A FixedTimeZone member pins dates and times to New York for
 * the whole test.
 */
#include "archive/Globals.h"
#include "events/EventData.h"
#include "events/EventHandlerManager.h"
#include "events/EventHandler_CONFERENCE_INFO.h"
#include "events/EventType.h"
#include "viewer/Billboard.h"
#include "viewer/ImageFormat.h"
#include "viewer/MainWidget.h"

#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "TestPictures.h"

#include <QImage>
#include <QLabel>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <stdexcept>

namespace {

// Runs a test in a fixed time zone west of Greenwich, so that dates and times are known.
class FixedTimeZone {
public:
    // qgetenv gives a null array when TZ is unset, which the destructor uses to unset it rather
    // than set it empty.
    explicit FixedTimeZone(const char* zone) : m_previous(qgetenv("TZ")) {
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ, so the zone takes effect at once and is dropped
        // again on restore.
        tzset();
    }
    ~FixedTimeZone() {
        if (m_previous.isNull()) {
            qunsetenv("TZ");
        } else {
            qputenv("TZ", m_previous);
        }
        tzset();
    }

private:
    QByteArray m_previous;
};

// 8 March 2010, 14:05 in New York (EST, UTC-5).
constexpr quint32 kMarch8At1405 = 1268075100;

class ConferenceInfoHandlerTest : public ::testing::Test {
protected:
    ConferenceInfoHandlerTest()
        : m_billboard(&m_window, "m_billboard", Qt::WindowFlags(), QString(), nullptr) {
        m_handler.setBillboard(&m_billboard);
        m_router.registerHandler(EventType::CONFERENCE_INFO, &m_handler);
    }
    // Puts the global back to true for later tests, whatever a test left it at.
    ~ConferenceInfoHandlerTest() override { g_isStandalone = true; }

    void dispatch(const QByteArray& record) {
        EventData event(EventType::CONFERENCE_INFO, unsigned(record.size()),
                        reinterpret_cast<const unsigned char*>(record.constData()), &m_archive);
        m_router.dispatch(nullptr, &event);
    }

    QByteArray recordWithLogo(quint8 encoding, quint32 offset, quint32 size) {
        // The italic and second-bold strings are empty, and the logo fields are the arguments.
        return EventRecordEncoder::conferenceInfo(kMarch8At1405, encoding, offset, size, "First",
                                                  "Last", "", "", "Title");
    }

    // Declared first, so the zone is set before the other members are built and restored only
    // after all of them are gone.
    FixedTimeZone m_zone{"America/New_York"};
    QWidget m_window;
    Billboard m_billboard;
    EventHandler_CONFERENCE_INFO m_handler;
    EventHandlerManager m_router;
    FakeArchive m_archive;
};

} // namespace

TEST_F(ConferenceInfoHandlerTest, BuildsTheDescriptionFromTheRecordsStrings) {
    struct Case {
        quint32 startTime;
        const char* first;
        const char* second;
        const char* italic;
        const char* secondBold;
        const char* firstBold;
        const char* html;
    };
    // Ampersands and angle brackets in the strings come out escaped, empty names drop nothing but
    // leave two spaces after the colon, and times use a 12-hour clock with am or pm.
    const Case cases[] = {
        {kMarch8At1405, "First", "Last", "Sales & Service", "", "Quarterly Review",
         "<B>Quarterly Review<BR><BR></B>Presented by: First Last<BR><I>Sales &amp; "
         "Service</I><BR><BR>Conference Date: March 8, 2010<BR>Conference Time: 2:05 pm (local "
         "time)"},
        {kMarch8At1405, "", "", "", "", "",
         "<B></B><BR>Conference Date: March 8, 2010<BR>Conference Time: 2:05 pm (local time)"},
        {kMarch8At1405, "", "Last", "", "Second", "",
         "<B>Second<BR></B>Presented by:  Last<BR><BR>Conference Date: March 8, "
         "2010<BR>Conference Time: 2:05 pm (local time)"},
        {kMarch8At1405, "", "", "", "", "A<B>&C",
         "<B>A&lt;B&gt;&amp;C<BR><BR></B><BR>Conference Date: March 8, 2010<BR>Conference "
         "Time: 2:05 pm (local time)"},
        // Midnight and noon, local time.
        {1268024400, "", "", "", "", "",
         "<B></B><BR>Conference Date: March 8, 2010<BR>Conference Time: 12:00 am (local time)"},
        {1268067600, "", "", "", "", "",
         "<B></B><BR>Conference Date: March 8, 2010<BR>Conference Time: 12:00 pm (local time)"},
        // The epoch is the evening before in New York.
        {0, "", "", "", "", "",
         "<B></B><BR>Conference Date: December 31, 1969<BR>Conference Time: 7:00 pm (local "
         "time)"},
    };
    for (const Case& c : cases) {
        dispatch(EventRecordEncoder::conferenceInfo(c.startTime, ImageFormat::IMAGE_NONE, 0, 0,
                                                    c.first, c.second, c.italic, c.secondBold,
                                                    c.firstBold));
        EXPECT_EQ(EventHandler_CONFERENCE_INFO::buildInfoText(c.startTime, c.first, c.second,
                                                              c.italic, c.secondBold, c.firstBold),
                  QString::fromUtf8(c.html));
        // The billboard is compared by plain text, so only what Qt's HTML conversion keeps has to
        // agree.
        EXPECT_EQ(m_billboard.infoText()->toPlainText(),
                  QTextDocumentFragment::fromHtml(QString::fromUtf8(c.html)).toPlainText());
    }
}

TEST_F(ConferenceInfoHandlerTest, ShowsTheDecodedLogoOrTheDefaultOne) {
    const QByteArray png = TestPictures::png(TestPictures::filled(30, 10, QColor(Qt::blue).rgb()));
    // Seven zero bytes before the PNG put it at offset 7, and offset 0 with size 7 covers bytes
    // that decode as nothing.
    m_archive.setContents(QByteArray(), QByteArray(), QByteArray(7, '\0') + png);

    dispatch(recordWithLogo(ImageFormat::IMAGE_PNG, 7, quint32(png.size())));
    EXPECT_EQ(m_billboard.logoLabel()->pixmap().size(), QSize(30, 10));
    EXPECT_EQ(m_billboard.logoLabel()->pixmap().toImage().pixel(3, 3), QColor(Qt::blue).rgb());

    struct DefaultCase {
        quint8 encoding;
        quint32 offset;
        quint32 size;
    };
    // No logo whatever the offset says, and encodings that cannot decode on their own.
    const DefaultCase defaults[] = {{ImageFormat::IMAGE_NONE, 0xFFFFFFF0u, 0xFFFFFF},
                                    {ImageFormat::IMAGE_RAW8, 7, 10},
                                    {ImageFormat::IMAGE_TILES16, 7, 10}};
    for (const DefaultCase& c : defaults) {
        // Clearing the logo first means the 150 x 60 default seen next comes from this dispatch
        // and not from the one before.
        m_billboard.setLogo(nullptr);
        dispatch(recordWithLogo(c.encoding, 0, 0));
        EXPECT_EQ(m_billboard.logoLabel()->pixmap().size(), QSize(150, 60));
    }

    // Bytes that do not decode, or that lie past the media, leave the label blank.
    dispatch(recordWithLogo(ImageFormat::IMAGE_PNG, 0, 7));
    EXPECT_TRUE(m_billboard.logoLabel()->pixmap().isNull());
    m_billboard.setLogo(nullptr);
    dispatch(recordWithLogo(ImageFormat::IMAGE_JPEG, 1000, 50));
    EXPECT_TRUE(m_billboard.logoLabel()->pixmap().isNull());
}

TEST_F(ConferenceInfoHandlerTest, ShowsTheMainWindowOnlyWhenStandalone) {
    QWidget mainWindow;
    MainWidget::set(&mainWindow);
    g_isStandalone = false;
    dispatch(recordWithLogo(ImageFormat::IMAGE_NONE, 0, 0));
    EXPECT_FALSE(mainWindow.isVisible());

    g_isStandalone = true;
    dispatch(recordWithLogo(ImageFormat::IMAGE_NONE, 0, 0));
    EXPECT_TRUE(mainWindow.isVisible());
    MainWidget::set(nullptr);
    // With no main widget set, a dispatch must still go through without failing.
    dispatch(recordWithLogo(ImageFormat::IMAGE_NONE, 0, 0));
}

TEST_F(ConferenceInfoHandlerTest, AStringWithoutItsTerminatorRaisesBeforeAnythingIsShown) {
    QByteArray record = recordWithLogo(ImageFormat::IMAGE_NONE, 0, 0);
    // Dropping the last byte removes the terminator of the final string.
    record.chop(1);
    EXPECT_THROW(dispatch(record), std::runtime_error);
    // The label keeps its initial text and the info stays empty, so nothing was shown before the
    // throw.
    EXPECT_EQ(m_billboard.logoLabel()->text(), "Loading...");
    EXPECT_TRUE(m_billboard.infoText()->toPlainText().isEmpty());
}
