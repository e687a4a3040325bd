/*
 * Tests the archive viewer as a hosted control: the fixture puts the process in control mode and
 * serves the viewer factory, and each test makes controls through the server with a recording site
 * standing in for the container. Recordings come from local servlets over HTTP or HTTPS. Setting
 * the "url" property is the one way to start a load, and accepting it stops the process serving
 * further controls, so tests that try several URLs restart serving between tries. Deferred deletes
 * are flushed after each shutdown so no control outlives the server that made it.
 */
#include "archive/Globals.h"
#include "archive/LocalArchive.h"
#include "events/EventHandler.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "platform/AxClientSite.h"
#include "platform/AxFactory.h"
#include "platform/AxObjectSafety.h"
#include "platform/AxServer.h"
#include "platform/AxUnknown.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/ArchiveViewer.h"
#include "player/ArchiveViewerFactory.h"
#include "player/ControlContainer.h"

#include "ErrorCapture.h"
#include "EventRecordEncoder.h"
#include "MessageLog.h"
#include "RecordingServlet.h"
#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "TestCertificates.h"

#include <QApplication>
#include <QPointer>
#include <QSslConfiguration>
#include <QTest>
#include <QTimer>

#include "RecordingSite.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Takes the slide events away from the viewer's handlers and notes their numbers.
class SlideCounter : public EventHandler {
public:
    // Registering for SLIDES_10 while the counter lives is what takes these events from the
    // viewer's own handlers, so it must be made before the playback it should see.
    SlideCounter() { EventHandlerManager::instance()->registerHandler(EventType::SLIDES_10, this); }
    // Unregisters so later players do not dispatch into a destroyed counter.
    ~SlideCounter() override {
        EventHandlerManager::instance()->unregisterHandler(EventType::SLIDES_10, this);
    }
    // Only the entry's event number is kept; the event data is ignored.
    void handleEvent(const IndexEntry* entry, EventData*) override {
        dispatched.push_back(entry->eventNum);
    }
    bool defineFields() override { return true; }
    std::vector<unsigned> dispatched;
};

// Four SLIDES_10 events a quarter second apart, at 0, 0.25, 0.5 and 0.75, all with the same
// slides10(0) payload, so a correct playback dispatches event numbers 0 to 3 in order.
RecordingWriter slideRecording() {
    RecordingWriter writer;
    for (double time : {0.0, 0.25, 0.5, 0.75}) {
        writer.addEvent(time, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    }
    return writer;
}

// Runs the application's event loop, as the serving program does, until something ends it or
// the bound passes (the answer is then 1). The application's loop, unlike a local one, leaves the
// thread ready for the next loop after an exit.
int runApplicationLoop(int boundMs = 10000) {
    QTimer bound;
    bound.setSingleShot(true);
    // Exit code 1 marks the bound as the cause, so callers expecting 0 know something else ended
    // the loop.
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(boundMs);
    return QCoreApplication::exec();
}

// The player is reached through the viewer's tool bar.
ArchivePlayer* playerOf(ArchiveViewer* viewer) {
    return viewer->toolBar()->archivePlayer();
}

// The process as a container finds it: serving the program's factory, in control mode.
class ArchiveViewerControlTest : public ::testing::Test {
protected:
    // As in the container program, the server ends the loop, not the last window's closing.
    ArchiveViewerControlTest() {
        // Without this the loop could end when a hosted window closes instead of when the server
        // ends it.
        qApp->setQuitOnLastWindowClosed(false);
        g_isStandalone = false;
        server.startServing(&factory);
    }
    ~ArchiveViewerControlTest() override {
        server.shutDown();
        // Flushes controls released with deleteLater before the server state is reset for the next
        // test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g_isStandalone = true;
        qApp->setQuitOnLastWindowClosed(true);
    }

    ArchiveViewer* createViewer() {
        return qobject_cast<ArchiveViewer*>(
            server.createControl(ArchiveViewerFactory::kClassName, &site));
    }
    // Needed between loads, since an accepted URL stops serving; the site is replaced so its
    // requested and changed lists only hold what the next control reports.
    void restartServing() {
        server.shutDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        server.startServing(&factory);
        site = RecordingSite();
    }

    TempDirGuard tmp;
    MessageLog log;
    ErrorCapture errors;
    AxServer& server = AxServer::instance();
    ArchiveViewerFactory factory;
    RecordingSite site;
};

TEST_F(ArchiveViewerControlTest, TheFactoryMakesIdleArchiveViewersOnlyWhileServing) {
    // The factory offers exactly one class, and unknown names give no meta object.
    EXPECT_EQ(factory.featureList(), QStringList{"ArchiveViewer"});
    EXPECT_STREQ(factory.metaObject("ArchiveViewer")->className(), "ArchiveViewer");
    EXPECT_EQ(factory.metaObject("Other"), nullptr);
    const QList<QUuid> ids{factory.classID("ArchiveViewer"), factory.interfaceID("ArchiveViewer"),
                           factory.eventsID("ArchiveViewer"), factory.typeLibID(), factory.appID()};
    // Every id must be non-null and appear once among the five, so no two ids coincide.
    for (int i = 0; i < ids.size(); ++i) {
        EXPECT_FALSE(ids[i].isNull()) << i;
        EXPECT_EQ(ids.count(ids[i]), 1) << i;
    }
    EXPECT_TRUE(factory.classID("Other").isNull());
    EXPECT_TRUE(factory.interfaceID("Other").isNull());
    EXPECT_TRUE(factory.eventsID("Other").isNull());

    EXPECT_EQ(server.createControl("Other", &site), nullptr);
    ArchiveViewer* viewer = createViewer();
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(server.property(viewer, "url").toString().isNull());
    EXPECT_EQ(playerOf(viewer)->playState(), ArchivePlayer::Instantiated);
    EXPECT_EQ(ArchiveViewer::instance(), viewer);

    // Once the server is shut down, even the known class name yields no control.
    server.shutDown();
    EXPECT_EQ(server.createControl(ArchiveViewerFactory::kClassName, &site), nullptr);
}

TEST_F(ArchiveViewerControlTest, ARefusedChangeLeavesTheControlIdleAndTheProcessServing) {
    RecordingServlet servlet(slideRecording());
    ASSERT_TRUE(servlet.listen());
    ArchiveViewer* viewer = createViewer();
    // With edits refused, setProperty still reports success, but the request is recorded on the
    // site and nothing changes.
    site.allowEdits = false;
    EXPECT_TRUE(server.setProperty(viewer, "url", servlet.url()));
    EXPECT_EQ(site.requested, QStringList{"url"});
    EXPECT_TRUE(site.changed.isEmpty());
    EXPECT_TRUE(viewer->url().isNull());
    EXPECT_EQ(playerOf(viewer)->playState(), ArchivePlayer::Instantiated);
    // A refused URL does not stop serving, so another control can still be made.
    EXPECT_NE(createViewer(), nullptr);
}

// Only a strictly valid http or https URL naming a host, without user information, is taken;
// taking it stops the process serving further controls and starts the one load.
TEST_F(ArchiveViewerControlTest, AcceptsOnlyServletUrlsAndStopsServingWhenItDoes) {
    TestCertificates certificates;
    ASSERT_TRUE(certificates.make(tmp.path()));
    const RecordingWriter writer = slideRecording();
    RecordingServlet plain(writer);
    ASSERT_TRUE(plain.listen());
    RecordingServlet tls(writer);
    ASSERT_TRUE(tls.listenTls(certificates.server, certificates.serverKey));
    // The default SSL configuration is widened to trust the test authority so the HTTPS servlet's
    // certificate verifies; it is restored after the loop.
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(certificates.authority);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const QString plainTail = QStringLiteral("127.0.0.1:%1/servlet/rec?id=1").arg(plain.port());
    const QString tlsTail = QStringLiteral("127.0.0.1:%1/servlet/rec?id=1").arg(tls.port());

    struct Case {
        QString url;
        bool accepted;
    };
    // Rejected cases cover a missing host, user information with or without a password, other
    // schemes, a relative path, an empty string, a port above 65535 and a host containing a space;
    // scheme letters may be in any case.
    const Case cases[] = {
        {"http://" + plainTail, true},
        {"HTTP://" + plainTail, true},
        {"https://" + tlsTail, true},
        {"HtTpS://" + tlsTail, true},
        {"http:", false},
        {"http://", false},
        {"http:///path", false},
        {"http://user:secret@" + plainTail, false},
        {"http://user@" + plainTail, false},
        {"ftp://" + plainTail, false},
        {"file:///tmp/recording.vrk", false},
        {"servlet/rec?id=1", false},
        {"", false},
        {"http://127.0.0.1:99999/servlet", false},
        {"http://exa mple.com/servlet", false},
    };
    for (const Case& c : cases) {
        // Each case starts on a fresh server, because an accepted URL would leave it no longer
        // serving.
        restartServing();
        ArchiveViewer* viewer = createViewer();
        ASSERT_NE(viewer, nullptr);
        server.setProperty(viewer, "url", c.url);
        const std::string what = c.url.toStdString();
        if (c.accepted) {
            EXPECT_EQ(viewer->url(), c.url) << what;
            EXPECT_EQ(site.changed, QStringList{"url"}) << what;
            // Accepting the URL is what stops serving, so this second creation must fail.
            EXPECT_EQ(createViewer(), nullptr) << what;
            // Ready shows the load reached the servlet and read the recording.
            EXPECT_TRUE(QTest::qWaitFor(
                [&] { return playerOf(viewer)->playState() == ArchivePlayer::Ready; }, 10000))
                << what;
        } else {
            EXPECT_TRUE(viewer->url().isNull()) << what;
            EXPECT_TRUE(site.changed.isEmpty()) << what;
            EXPECT_EQ(playerOf(viewer)->playState(), ArchivePlayer::Instantiated) << what;
            EXPECT_NE(createViewer(), nullptr) << what;
        }
    }
    QSslConfiguration::setDefaultConfiguration(original);
    // None of the cases, accepted or refused, may report an error.
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

TEST_F(ArchiveViewerControlTest, ASecondUrlIsIgnored) {
    RecordingServlet first(slideRecording());
    RecordingServlet second(slideRecording());
    ASSERT_TRUE(first.listen());
    ASSERT_TRUE(second.listen());
    ArchiveViewer* viewer = createViewer();
    server.setProperty(viewer, "url", first.url());
    // The first accepted URL is final; the second write is dropped without a change notice.
    server.setProperty(viewer, "url", second.url());
    EXPECT_EQ(viewer->url(), first.url());
    EXPECT_EQ(site.changed, QStringList{"url"});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return playerOf(viewer)->playState() == ArchivePlayer::Ready; }, 10000));
    EXPECT_GT(first.requestCount(), 0);
    // A zero connection count shows the second URL was never even tried.
    EXPECT_EQ(second.connectionCount(), 0);
}

// Each control streams the URL written into it, whichever window was made last.
TEST_F(ArchiveViewerControlTest, TwoControlsEachStreamTheirOwnUrl) {
    RecordingServlet servletA(slideRecording());
    RecordingServlet servletB(slideRecording());
    ASSERT_TRUE(servletA.listen());
    ASSERT_TRUE(servletB.listen());
    ArchiveViewer* viewerA = createViewer();
    ArchiveViewer* viewerB = createViewer();
    // instance() names the last control made, yet the first control must still load its own URL
    // below.
    ASSERT_EQ(ArchiveViewer::instance(), viewerB);

    server.setProperty(viewerA, "url", servletA.url());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return playerOf(viewerA)->playState() == ArchivePlayer::Ready; }, 10000));
    EXPECT_GT(servletA.requestCount(), 0);
    EXPECT_EQ(servletB.connectionCount(), 0);
    // Loading through the first control leaves the second one untouched.
    EXPECT_EQ(playerOf(viewerB)->playState(), ArchivePlayer::Instantiated);

    server.setProperty(viewerB, "url", servletB.url());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return playerOf(viewerB)->playState() == ArchivePlayer::Ready; }, 10000));
    EXPECT_GT(servletB.requestCount(), 0);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

// The control plays a streamed recording on the silent clock with the events, in the order, of
// the same recording loaded from its file; over HTTP and over HTTPS with a trusted authority.
TEST_F(ArchiveViewerControlTest, AStreamedRecordingPlaysLikeTheSameFileLoadedLocally) {
    const RecordingWriter writer = slideRecording();
    const QString path = tmp.path() + "/local.vrk";
    ASSERT_TRUE(writer.writeTo(path));
    std::vector<unsigned> local;
    {
        SlideCounter counter;
        // Local loading runs in standalone mode; control mode is restored before the scope ends.
        g_isStandalone = true;
        ArchivePlayer player(nullptr, std::make_unique<LocalArchive>());
        player.loadLocal(path, nullptr);
        // Paused after loadLocal is the point at which the test takes playback of the whole
        // recording as done.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player.playState() == ArchivePlayer::Paused; }, 10000));
        local = counter.dispatched;
        g_isStandalone = false;
    }
    // Deletes queued by the destroyed local player are flushed so none reach the streamed runs.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(local, (std::vector<unsigned>{0, 1, 2, 3}));

    TestCertificates certificates;
    ASSERT_TRUE(certificates.make(tmp.path()));
    const QSslConfiguration original = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = original;
    trusting.addCaCertificate(certificates.authority);
    QSslConfiguration::setDefaultConfiguration(trusting);
    // The same servlet recording is served first over plain HTTP, then over TLS.
    for (const bool https : {false, true}) {
        restartServing();
        RecordingServlet servlet(writer);
        ASSERT_TRUE(https ? servlet.listenTls(certificates.server, certificates.serverKey)
                          : servlet.listen());
        ArchiveViewer* viewer = createViewer();
        // Made after the viewer so it takes the slide events this viewer's playback dispatches.
        SlideCounter counter;
        server.setProperty(viewer, "url", servlet.url());
        ArchivePlayer* player = playerOf(viewer);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player->playState() == ArchivePlayer::Ready; }, 10000))
            << https;
        // Ready means loaded but not played; play runs until the player pauses at the end.
        player->slotPlay();
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return player->playState() == ArchivePlayer::Paused; }, 10000))
            << https;
        EXPECT_EQ(counter.dispatched, local) << https;
    }
    QSslConfiguration::setDefaultConfiguration(original);
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

// Closing the hosted window releases the control; the event loop ends after the control has been
// deleted, and nothing of the window is left for late replies or queued calls to reach.
TEST_F(ArchiveViewerControlTest, ClosingTheContainersWindowEndsTheLoopAfterTheControlIsDeleted) {
    RecordingServlet servlet(slideRecording());
    ASSERT_TRUE(servlet.listen());
    // The container is handed the servlet URL and hosts the control as a visible window.
    ControlContainer container(servlet.url());
    container.open();
    ASSERT_FALSE(container.failed());
    QPointer<QWidget> control = container.control();
    ASSERT_NE(control, nullptr);
    EXPECT_TRUE(control->isVisible());
    // The container is expected to give the hosted window this fixed size.
    EXPECT_EQ(control->size(), QSize(760, 560));
    auto* viewer = qobject_cast<ArchiveViewer*>(control.data());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return playerOf(viewer)->playState() == ArchivePlayer::Ready; }, 10000));

    QStringList happened;
    // QPointer turns null when the control is destroyed, and this record fixes the order of
    // events.
    QObject::connect(control, &QObject::destroyed, [&happened] { happened << "deleted"; });
    // Posted with the control as context so the close runs inside the application loop started
    // below.
    QTimer::singleShot(0, control, [&control, &happened] {
        happened << "closed";
        control->close();
    });
    // Zero rather than the bound's 1 shows the server, not the timeout, ended the loop.
    EXPECT_EQ(runApplicationLoop(), 0);
    happened << "loop ended";
    // Deletion must come before the loop ends, so nothing of the window is left for late replies
    // or queued calls.
    EXPECT_EQ(happened, (QStringList{"closed", "deleted", "loop ended"}));
    EXPECT_TRUE(control.isNull());
    EXPECT_EQ(ArchiveViewer::instance(), nullptr);
    // No control stays registered with the server or as the current viewer.
    EXPECT_EQ(server.controlCount(), 0);
}

TEST_F(ArchiveViewerControlTest, AContainerReportsAUrlTheControlRefuses) {
    // An ftp URL is refused by the control, so the container must report failure.
    ControlContainer container("ftp://127.0.0.1/recording.vrk");
    container.open();
    EXPECT_TRUE(container.failed());
    EXPECT_EQ(container.control(), nullptr);
    EXPECT_EQ(server.controlCount(), 0);
    EXPECT_EQ(runApplicationLoop(), 0) << "the server, not the bound, ends the loop";
}

// The control claims safety only for its dispatch and unknown interfaces, refuses option bits it
// does not know, and keeps the bits it is given.
TEST_F(ArchiveViewerControlTest, TheSafetyOptionsAnswer) {
    ArchiveViewer* viewer = createViewer();
    void* iface = nullptr;
    // The viewer must expose the safety interface; an unknown interface id gives E_NOINTERFACE and
    // a null pointer.
    ASSERT_EQ(server.queryInterface(viewer, AxInterfaceId::IObjectSafety, &iface), AxResult::S_OK);
    auto* safety = static_cast<AxObjectSafety*>(iface);
    const QUuid other{"{01234567-89ab-cdef-0123-456789abcdef}"};
    EXPECT_EQ(server.queryInterface(viewer, other, &iface), AxResult::E_NOINTERFACE);
    EXPECT_EQ(iface, nullptr);

    constexpr quint32 caller = AxObjectSafety::INTERFACESAFE_FOR_UNTRUSTED_CALLER;
    constexpr quint32 data = AxObjectSafety::INTERFACESAFE_FOR_UNTRUSTED_DATA;
    struct Step {
        QUuid iid;
        quint32 mask;
        quint32 enabled;
        long result;
        quint32 enabledAfter; // on the dispatch interface
    };
    // Traced on the dispatch interface, starting from none: caller is set; setting data through
    // IUnknown adds to the same bits, giving caller|data, so the two interfaces share one state;
    // clearing caller leaves data; a refused bit fails, and a mask mixing caller with a refused
    // bit fails whole, leaving data with caller not set; unknown interfaces and the safety
    // interface itself give E_NOINTERFACE and change nothing.
    const Step steps[] = {
        {AxInterfaceId::IDispatch, caller, caller, AxResult::S_OK, caller},
        {AxInterfaceId::IUnknown, data, data, AxResult::S_OK, caller | data},
        {AxInterfaceId::IDispatch, caller, 0, AxResult::S_OK, data},
        {AxInterfaceId::IDispatch, 0x4, 0x4, AxResult::E_FAIL, data},
        {AxInterfaceId::IDispatch, caller | 0x10, caller, AxResult::E_FAIL, data},
        {other, caller, caller, AxResult::E_NOINTERFACE, data},
        {AxInterfaceId::IObjectSafety, caller, caller, AxResult::E_NOINTERFACE, data},
    };
    // Both outputs start at 99 so the calls are seen to overwrite them.
    quint32 supported = 99;
    quint32 enabled = 99;
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(AxInterfaceId::IDispatch, &supported, &enabled),
              AxResult::S_OK);
    // Only the caller and data bits are supported, and none are enabled at first.
    EXPECT_EQ(supported, caller | data);
    EXPECT_EQ(enabled, 0u);
    for (const Step& step : steps) {
        EXPECT_EQ(safety->SetInterfaceSafetyOptions(step.iid, step.mask, step.enabled), step.result)
            << step.iid.toString().toStdString() << " " << step.mask;
        safety->GetInterfaceSafetyOptions(AxInterfaceId::IDispatch, &supported, &enabled);
        EXPECT_EQ(enabled, step.enabledAfter) << step.mask;
    }
    // For an interface it does not answer for, both outputs are set to zero.
    EXPECT_EQ(safety->GetInterfaceSafetyOptions(other, &supported, &enabled),
              AxResult::E_NOINTERFACE);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(enabled, 0u);
}

} // namespace
