/*
 * Plays the demonstration recording named by the first argument through the program's main loop on
 * a real display. A 100 ms poll waits until the main window is visible and its time display reads
 * at least three seconds. It then grabs the whole screen and records the title, the slide's corner
 * colour, whether the content area is uniform, and the time text. Finally it closes the window so
 * the loop can return.
 */
#include "archive/Globals.h"
#include "player/ArchiveViewer.h"
#include "player/MediaDisplay.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"
#include "viewer/MainWidget.h"
#include "viewer/Viewer.h"

#include "DemoRecording.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Holds the recording's path, taken from argv[1] in main. It stays empty when no argument was
// given, and the test then fails at its first assertion.
QString s_demoRecording;

// What the test saw on the screen while the program played.
struct Observation {
    QString title;
    QRgb slideColour = 0;
    bool contentBlank = true;
    QString timeText;
};

QString screenshotPath() {
    return QString::fromLocal8Bit(qgetenv("OMBREVIA_E2E_SCREENSHOT"));
}

Observation look(QWidget* window) {
    Observation seen;
    seen.title = window->windowTitle();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    if (!screenshotPath().isEmpty()) {
        screen.save(screenshotPath());
    }
    auto* viewer = window->findChild<Viewer*>();
    const QRect content(viewer->mapToGlobal(QPoint(0, 0)), viewer->size());
    const QImage area = screen.copy(content);
    // A corner of the first slide, away from its text.
    seen.slideColour = area.pixel(10, 10);
    seen.contentBlank = true;
    // Samples every seventh pixel in both directions against the top-left one. Any difference
    // marks the content as drawn and ends both loops.
    for (int y = 0; y < area.height() && seen.contentBlank; y += 7) {
        for (int x = 0; x < area.width(); x += 7) {
            if (area.pixel(x, y) != area.pixel(0, 0)) {
                seen.contentBlank = false;
                break;
            }
        }
    }
    seen.timeText = window->findChild<MediaDisplay*>()->displayText();
    return seen;
}

} // namespace

TEST(EndToEnd, TheProgramPlaysTheDemonstrationRecordingOnAScreen) {
    if (qEnvironmentVariableIsSet("OMBREVIA_NO_DISPLAY")) {
        GTEST_SKIP() << "no X server could be started (Xvfb missing or failing)";
    }
    ASSERT_FALSE(s_demoRecording.isEmpty());
    Observation seen;
    QTimer clock;
    QObject::connect(&clock, &QTimer::timeout, [&clock, &seen] {
        QWidget* window = MainWidget::get();
        if (window == nullptr || !window->isVisible()) {
            return;
        }
        auto* display = window->findChild<MediaDisplay*>();
        // The text is compared as a string. Its leading time is zero-padded to a fixed width, so
        // lexical order matches time order; for example, "00:00:02…" sorts before "00:00:03".
        if (display->displayText() < QStringLiteral("00:00:03")) {
            return;
        }
        clock.stop();
        seen = look(window);
        window->close();
    });
    clock.start(100);

    auto& app = *static_cast<OmbreviaApplication*>(QCoreApplication::instance());
    const TerminationSignals terminationSignals;
    const int exitCode = ombreviaMain(app, {"ombrevia", s_demoRecording}, terminationSignals);

    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(seen.title, "Ombrevia v" + g_versionString);
    EXPECT_FALSE(seen.contentBlank);
    EXPECT_EQ(seen.slideColour, DemoRecording::kFirstSlideColour);
    // Only the leading hh:mm:ss is compared here, because the rest of the text carries the state
    // checked on the next line.
    EXPECT_GE(seen.timeText.left(8), "00:00:03");
    EXPECT_TRUE(seen.timeText.contains("Playing")) << seen.timeText.toStdString();
}

int main(int argc, char** argv) {
    OmbreviaApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (argc > 1) {
        s_demoRecording = QString::fromLocal8Bit(argv[1]);
    }
    const int result = RUN_ALL_TESTS();
    // Objects queued for deferred deletion are destroyed here, before the application object goes
    // out of scope, since no event loop runs after the tests.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return result;
}
