/*
 * Runs the container program's main loop on a real display against a local servlet that serves a
 * written conference recording, and checks what the hosted viewer shows once the download is
 * complete. The container's open is queued before the loop starts. A 100 ms poll waits until the
 * viewer is visible, ready and fully downloaded, then grabs the screen and closes the window. A
 * 60-second timer ends the loop with code 3, so a stalled run fails instead of hanging.
 */
#include "platform/AxServer.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/ArchiveViewer.h"
#include "player/ArchiveViewerFactory.h"
#include "player/ControlContainer.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"

#include "ConferenceRecording.h"
#include "RecordingServlet.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProgressBar>
#include <QScreen>
#include <QSet>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

QString screenshotPath() {
    return QString::fromLocal8Bit(qgetenv("OMBREVIA_E2E_SCREENSHOT"));
}

struct Observation {
    bool seen = false;
    QSize windowSize;
    bool barVisible = false;
    int barColours = 0;
};

// Looks at the screen once the download has reached its end, then closes the window.
Observation lookWhenDownloaded(QWidget* window) {
    Observation seen;
    auto* bar = window->findChild<QProgressBar*>("streamingProgressBar");
    // Window id 0 grabs the whole screen, so the bar is read from what the display actually shows.
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!screenshotPath().isEmpty()) {
        screen.save(screenshotPath());
    }
    seen.seen = true;
    seen.windowSize = window->size();
    seen.barVisible = bar->isVisible();
    // This is the bar's rectangle in global coordinates. A bar that was never painted gives one
    // uniform colour, which is why distinct pixels are counted.
    const QImage area = screen.copy(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
    QSet<QRgb> colours;
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            colours.insert(area.pixel(x, y));
        }
    }
    seen.barColours = static_cast<int>(colours.size());
    return seen;
}

} // namespace

// The container program's parts on a real X server: the control streams the recording from the
// servlet in its window, with the download's progress bar, and the loop ends after the close.
TEST(ContainerEndToEnd, TheHostedControlStreamsARecordingInItsWindow) {
    if (qEnvironmentVariableIsSet("OMBREVIA_NO_DISPLAY")) {
        GTEST_SKIP() << "no X server could be started (Xvfb missing or failing)";
    }
    RecordingServlet servlet(ConferenceRecording::write());
    ASSERT_TRUE(servlet.listen());
    // This assumes main created an OmbreviaApplication as the single application instance.
    auto& app = *static_cast<OmbreviaApplication*>(QCoreApplication::instance());
    // Closing the viewer window must not quit the loop through Qt's last-window rule.
    app.setQuitOnLastWindowClosed(false);
    ArchiveViewerFactory factory;
    AxServer::instance().startServing(&factory);
    ControlContainer container(servlet.url());
    // The zero delay queues open, so it runs only once ombreviaMain has started the event loop.
    QTimer::singleShot(0, &container, &ControlContainer::open);

    Observation seen;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&] {
        auto* viewer = qobject_cast<ArchiveViewer*>(container.control());
        if (viewer == nullptr || !viewer->isVisible()) {
            return;
        }
        auto* bar = viewer->findChild<QProgressBar*>("streamingProgressBar");
        const ArchivePlayer* player = viewer->toolBar()->archivePlayer();
        // Waits until the player is Ready and the bar sits at its maximum, meaning the whole
        // recording has been downloaded.
        if (player->playState() != ArchivePlayer::Ready || bar->value() != bar->maximum()) {
            return;
        }
        // The clock is stopped first, so the observation and the close happen only once.
        clock.stop();
        seen = lookWhenDownloaded(viewer);
        viewer->close();
    });
    clock.start(100);
    QTimer bound;
    // Exit code 3 makes the expected 0 below fail if the viewer never reaches the downloaded state
    // within 60 seconds.
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    bound.start(60000);

    const TerminationSignals terminationSignals;
    EXPECT_EQ(ombreviaMain(app, {"ombrevia-container", servlet.url()}, terminationSignals), 0);
    AxServer::instance().shutDown();
    EXPECT_FALSE(container.failed());
    ASSERT_TRUE(seen.seen);
    EXPECT_EQ(seen.windowSize, QSize(760, 560));
    EXPECT_TRUE(seen.barVisible);
    EXPECT_GT(seen.barColours, 1) << "the progress bar is not drawn";
    EXPECT_GT(servlet.requestCount(), 1);
}

int main(int argc, char** argv) {
    OmbreviaApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    // No event loop runs after the tests, so objects queued with deleteLater are destroyed here,
    // before the application object goes away.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
