#include "archive/Globals.h"
#include "archive/NestedEventPass.h"
#include "events/EventType.h"
#include "platform/AxServer.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/ArchiveViewer.h"
#include "player/ArchiveViewerFactory.h"
#include "player/ControlContainer.h"
#include "player/PresentationIndex.h"
#include "player/PresentationIndexModel.h"
#include "player/TerminationSignals.h"
#include "viewer/Billboard.h"

#include "ErrorCapture.h"
#include "EventLoopWait.h"
#include "EventRecordEncoder.h"
#include "MessageLog.h"
#include "ModalWatcher.h"
#include "RecordingServlet.h"
#include "RecordingWriter.h"
#include "ScriptedRealControl.h"
#include "TempDirGuard.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <memory>
#include <optional>

namespace {

constexpr double kSecondSlide = 20.0;

// RealMedia audio from the start, and an index of two slides, the second at kSecondSlide.
RecordingWriter recordingWithRealAudioAndAnIndex() {
    RecordingWriter writer;
    const QByteArray clip(100, '\2');
    const unsigned offset = writer.addMedia(clip);
    writer.addEvent(0.0, EventType::AUDIO_STREAM,
                    EventRecordEncoder::audioStream(1, 60, offset,
                                                    static_cast<quint32>(clip.size()),
                                                    "http://127.0.0.1:9/clip.rm"));
    writer.addEvent(0.0, EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 0));
    writer.addEvent(0.0, EventType::SLIDE_DECK,
                    EventRecordEncoder::slideDeck(7, 2, "Deck", "", {"A", "B"}));
    writer.addEvent(0.0, EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 7, 0));
    writer.addEvent(0.0, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    writer.addEvent(kSecondSlide, EventType::SLIDE_SHOW, EventRecordEncoder::slideShow(1, 7, 1));
    writer.addEvent(60.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    return writer;
}

// Runs the application's event loop, as the container program does, until something ends it or
// the bound passes (the answer is then 1).
int runApplicationLoop() {
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    bound.start(10000);
    return QCoreApplication::exec();
}

ArchivePlayer* playerOf(ArchiveViewer& window) {
    return window.toolBar()->archivePlayer();
}

// The play state the control reports after each of its commands.
void followCommand(ScriptedRealControl& control, const QString& call) {
    if (call == "DoPlay()") {
        control.state = 3;
    } else if (call == "DoPause()") {
        control.state = 4;
    } else if (call == "DoStop()") {
        control.state = 0;
    }
}

void clickSecondIndexLine(ArchiveViewer& window) {
    PresentationIndex* index = window.toolBar()->presentationIndex();
    const QModelIndex line = index->model()->index(1, 0, index->model()->index(0, 0));
    QTest::mouseClick(index->list()->viewport(), Qt::LeftButton, {},
                      index->list()->visualRect(line).center());
}

void clickButton(ArchiveViewer& window, const char* name) {
    QTest::mouseClick(playerOf(window)->findChild<QToolButton*>(name), Qt::LeftButton);
}

void releaseSlider(ArchiveViewer& window) {
    auto* slider = playerOf(window)->findChild<QSlider*>("m_slider");
    slider->setSliderDown(true);
    slider->setSliderDown(false);
}

void askForTheAboutBox(ArchiveViewer& window) {
    QTest::keyClick(window.toolBar()->billboard(), Qt::Key_I, Qt::ControlModifier);
}

// Counts the boxes and dialogs that show, as they show: a box whose loop ends at once is counted
// too.
class ShownBoxes : public QObject {
public:
    ShownBoxes() { qApp->installEventFilter(this); }
    ~ShownBoxes() override { qApp->removeEventFilter(this); }

    ShownBoxes(const ShownBoxes&) = delete;
    ShownBoxes& operator=(const ShownBoxes&) = delete;

    QStringList titles;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && qobject_cast<QDialog*>(watched) != nullptr) {
            titles << static_cast<QWidget*>(watched)->windowTitle();
        }
        return QObject::eventFilter(watched, event);
    }
};

enum class Program { Standalone, Container };

const char* programName(Program program) {
    return program == Program::Standalone ? "standalone" : "container";
}

// One of the waits the user's actions reach: what the user does, in which play state and with
// the clip's length known to the control or not, and the control command in whose wait for
// confirmation the window closes (none: the window closes while a modal box is up).
struct Wait {
    const char* name;
    bool playing;
    bool lengthKnown;
    std::function<void(ArchiveViewer&)> act;
    const char* closeAt;
};

// A window of either program playing the recording's RealMedia clip on a scripted control.
class PlayingWindow {
public:
    PlayingWindow(Program program, const RecordingWriter& writer, const QString& directory)
        : m_program(program) {
        ScriptedRealControl::install(m_journal, &m_control);
        if (program == Program::Container) {
            openInTheContainer(writer);
        } else {
            openStandalone(writer, directory);
        }
        // From here on the control reports the play state its commands leave, starting with
        // the playing of the clip just opened.
        if (m_control != nullptr) {
            m_control->state = 3;
            m_control->onCommand = [control = m_control](const QString& call) {
                followCommand(*control, call);
            };
        }
    }
    ~PlayingWindow() {
        if (m_program == Program::Standalone) {
            delete m_window;
        }
        m_container.reset();
        AxServer::instance().shutDown();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScriptedRealControl::uninstall();
        qApp->setQuitOnLastWindowClosed(true);
        g_isStandalone = true;
    }

    PlayingWindow(const PlayingWindow&) = delete;
    PlayingWindow& operator=(const PlayingWindow&) = delete;

    bool isPlaying() const {
        return m_window && playerOf(*m_window)->playState() == ArchivePlayer::Playing;
    }
    ArchiveViewer* window() const { return m_window; }
    ScriptedRealControl& control() const { return *m_control; }

private:
    // As in the container program, the server ends the loop, not the last window's closing.
    void openInTheContainer(const RecordingWriter& writer) {
        g_isStandalone = false;
        qApp->setQuitOnLastWindowClosed(false);
        m_servlet = std::make_unique<RecordingServlet>(writer);
        if (!m_servlet->listen()) {
            return;
        }
        AxServer::instance().startServing(&m_factory);
        m_container = std::make_unique<ControlContainer>(m_servlet->url());
        m_container->open();
        m_window = qobject_cast<ArchiveViewer*>(m_container->control());
        if (m_window &&
            waitUntil([this] { return playerOf(*m_window)->playState() == ArchivePlayer::Ready; },
                      10000)) {
            playerOf(*m_window)->slotPlay();
        }
    }
    void openStandalone(const RecordingWriter& writer, const QString& directory) {
        g_isStandalone = true;
        const QString path = directory + "/recording.vrk";
        if (!writer.writeTo(path)) {
            return;
        }
        m_window = new ArchiveViewer;
        m_window->setGeometry(40, 40, 760, 560);
        m_window->openRecording(path);
        m_window->show();
    }

    Program m_program;
    ScriptedRealControl::Journal m_journal = std::make_shared<QStringList>();
    ScriptedRealControl* m_control = nullptr;
    ArchiveViewerFactory m_factory;
    std::unique_ptr<RecordingServlet> m_servlet;
    std::unique_ptr<ControlContainer> m_container;
    QPointer<ArchiveViewer> m_window;
};

// Where a close comes from: the program's own code, or the window system (the title bar's close
// button), whose close is user input to Qt and comes in the window system's queue.
enum class CloseFrom { Code, WindowSystem };

const char* closeName(CloseFrom from) {
    return from == CloseFrom::Code ? "a close from code" : "a close from the window system";
}

// Closes the window from the events of the control's wait that follows the command: the close
// is queued before the command's confirmation.
void closeInTheWaitOf(const char* command, PlayingWindow& playing, bool& closed,
                      CloseFrom from = CloseFrom::Code) {
    ScriptedRealControl& control = playing.control();
    QPointer<ArchiveViewer> window = playing.window();
    control.onCommand = [&control, command, window, &closed, from](const QString& call) {
        followCommand(control, call);
        if (closed || !call.startsWith(QLatin1String(command))) {
            return;
        }
        closed = true;
        if (from == CloseFrom::WindowSystem) {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window->windowHandle());
        } else {
            QMetaObject::invokeMethod(
                window.data(), [window] { window->close(); }, Qt::QueuedConnection);
        }
    };
}

// Clicks the widget as the window system delivers a click: queued with the window system's
// events, which the window takes and hands to the widget under the pointer.
void clickFromTheWindowSystem(QWidget* widget) {
    QWindow* window = widget->window()->windowHandle();
    const QPoint inWindow = widget->mapTo(widget->window(), widget->rect().center());
    const QPoint onScreen = widget->mapToGlobal(widget->rect().center());
    using Queued = QWindowSystemInterface::AsynchronousDelivery;
    QWindowSystemInterface::handleMouseEvent<Queued>(window, inWindow, onScreen, Qt::LeftButton,
                                                     Qt::LeftButton, QEvent::MouseButtonPress);
    QWindowSystemInterface::handleMouseEvent<Queued>(window, inWindow, onScreen, Qt::NoButton,
                                                     Qt::LeftButton, QEvent::MouseButtonRelease);
}

// Closes the window from the events of the first modal box's loop; the box, when the window's
// closing left it up, is answered at a later round of that loop.
ModalWatcher::Handler closeWhileAModalBoxIsUp(PlayingWindow& playing, bool& closed) {
    return [window = playing.window(), &closed](QDialog* box) {
        if (closed || !box->isModal()) {
            return;
        }
        closed = true;
        window->close();
        ModalWatcher::later(box, [box] { box->close(); });
    };
}

// Whatever waits for a media control, and the about box, runs events while the user's action is
// still on the stack. Closing the window then must leave every frame of that action working on
// live objects: the container's window goes only once the action has returned, and the
// standalone window closes (the program then ends) while the action finishes.
TEST(WindowClosedDuringWait, EveryWaitSurvivesTheWindowClosingInBothPrograms) {
    TempDirGuard tmp;
    MessageLog log;
    ErrorCapture errors;
    const RecordingWriter writer = recordingWithRealAudioAndAnIndex();
    const Wait waits[] = {
        {"a click on an index line pausing", true, true, clickSecondIndexLine, "DoPause()"},
        {"a click on an index line reopening the clip", true, false, clickSecondIndexLine,
         "DoPlay()"},
        {"a click on an index line seeking", true, true, clickSecondIndexLine, "SetPosition("},
        {"a click on an index line playing again", true, true, clickSecondIndexLine, "DoPlay()"},
        {"the slider's release pausing", true, true, releaseSlider, "DoPause()"},
        {"the pause button", true, true, [](ArchiveViewer& w) { clickButton(w, "m_pauseButton"); },
         "DoPause()"},
        {"the stop button", true, true, [](ArchiveViewer& w) { clickButton(w, "m_stopButton"); },
         "DoStop()"},
        {"the play button", false, true, [](ArchiveViewer& w) { clickButton(w, "m_playButton"); },
         "DoPlay()"},
        {"the mute button", true, true, [](ArchiveViewer& w) { clickButton(w, "m_muteButton"); },
         "SetMute("},
        {"the about box", true, true, askForTheAboutBox, nullptr},
    };
    for (const Program program : {Program::Container, Program::Standalone}) {
        for (const Wait& wait : waits) {
            const std::string what = std::string(programName(program)) + ": " + wait.name;
            PlayingWindow playing(program, writer, tmp.path());
            ASSERT_TRUE(playing.isPlaying()) << what;
            QPointer<ArchiveViewer> window = playing.window();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what;
            playing.control().length = wait.lengthKnown ? 60000 : 0;
            if (!wait.playing) {
                playerOf(*window)->slotPause();
            }

            bool closed = false;
            std::optional<ModalWatcher> boxWatcher;
            if (wait.closeAt != nullptr) {
                closeInTheWaitOf(wait.closeAt, playing, closed);
            } else {
                boxWatcher.emplace(closeWhileAModalBoxIsUp(playing, closed));
            }
            wait.act(*window);
            playing.control().onCommand = nullptr;
            EXPECT_TRUE(closed) << what;
            ASSERT_FALSE(window.isNull()) << what;
            EXPECT_FALSE(window->isVisible()) << what;
            if (program == Program::Container) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000)) << what;
                EXPECT_EQ(AxServer::instance().controlCount(), 0) << what;
                EXPECT_EQ(runApplicationLoop(), 0) << what;
            }
        }
    }
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

// Asked to terminate during a wait for the control, with the about box asked for once the wait
// has returned (a key press that arrives after the end was asked for): no box opens, and the
// event loop ends as it does without the key.
TEST(EndAskedForDuringAWait, NoBoxOpensAfterItAndTheLoopEnds) {
    TempDirGuard tmp;
    MessageLog log;
    ErrorCapture errors;
    const RecordingWriter writer = recordingWithRealAudioAndAnIndex();
    for (const Program program : {Program::Container, Program::Standalone}) {
        const char* what = programName(program);
        PlayingWindow playing(program, writer, tmp.path());
        ASSERT_TRUE(playing.isPlaying()) << what;
        QPointer<ArchiveViewer> window = playing.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what;
        playerOf(*window)->slotPause();

        // The play command's confirmation comes only once the signal has been handled, inside
        // the wait for it.
        const TerminationSignals terminationSignals;
        ScriptedRealControl& control = playing.control();
        const QList<ScriptedRealControl::Event> confirmation = control.replies.take("DoPlay()");
        control.onCommand = [&control](const QString& call) {
            followCommand(control, call);
            if (call == "DoPlay()") {
                std::raise(SIGTERM);
            }
        };
        QObject::connect(&terminationSignals, &TerminationSignals::arrived, &control,
                         [&control, confirmation] {
                             for (const ScriptedRealControl::Event& event : confirmation) {
                                 control.post(event);
                             }
                         });
        const ShownBoxes boxes;
        bool arrivedInTheWait = false;
        QTimer::singleShot(0, window, [&] {
            clickButton(*window, "m_playButton");
            arrivedInTheWait = terminationSignals.hasArrived();
            askForTheAboutBox(*window);
        });
        EXPECT_EQ(runApplicationLoop(), 0) << what;
        EXPECT_TRUE(arrivedInTheWait) << what;
        EXPECT_TRUE(boxes.titles.isEmpty()) << what << ": " << qPrintable(boxes.titles.join(", "));
        control.onCommand = nullptr;
    }
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

// The container's window closed while its clip opens (a control that never confirms the open,
// as with a clip server that never answers), from code or from the title bar: the event loop ends
// a second after the close, as it does otherwise, the wait giving up rather than running to its
// limit, and the window is gone.
TEST(WindowClosedDuringWait, TheEndWaitsForNoClipThatIsOnlyOpening) {
    TempDirGuard tmp;
    MessageLog log;
    ErrorCapture errors;
    for (const CloseFrom from : {CloseFrom::Code, CloseFrom::WindowSystem}) {
        const char* what = closeName(from);
        PlayingWindow playing(Program::Container, recordingWithRealAudioAndAnIndex(), tmp.path());
        ASSERT_TRUE(playing.isPlaying()) << what;
        QPointer<ArchiveViewer> window = playing.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window)) << what;
        ScriptedRealControl& control = playing.control();
        // The clip's length is unknown, so that a click on the index opens the clip again.
        control.length = 0;
        control.replies.remove("DoPlay()");
        bool closed = false;
        closeInTheWaitOf("DoPlay()", playing, closed, from);
        log.clear();

        QTimer::singleShot(0, window, [&window] { clickSecondIndexLine(*window); });
        // A wait that held the end up would end the loop only when it ran out, which its log
        // line tells, or not before the bound.
        EXPECT_EQ(runApplicationLoop(), 0) << what;
        control.onCommand = nullptr;
        EXPECT_TRUE(closed) << what;
        const QStringList timedOut =
            log.linesStartingWith("RealPlayer::waitFor").filter("timed out");
        EXPECT_TRUE(timedOut.isEmpty()) << what << ": " << qPrintable(timedOut.join('\n'));
        EXPECT_TRUE(QTest::qWaitFor([&] { return window.isNull(); }, 10000)) << what;
        EXPECT_EQ(AxServer::instance().controlCount(), 0) << what;
    }
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

// The stop button clicked while the play button's command opens the clip again (a control that
// confirms the open only once the click has been handled): the click is handled during the wait,
// the stop runs once the play command has returned, and the open is not held up to its limit.
TEST(StopClickedDuringAWait, TakesEffectWhenTheWaitEnds) {
    TempDirGuard tmp;
    MessageLog log;
    ErrorCapture errors;
    PlayingWindow playing(Program::Container, recordingWithRealAudioAndAnIndex(), tmp.path());
    ASSERT_TRUE(playing.isPlaying());
    QPointer<ArchiveViewer> window = playing.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ArchivePlayer* player = playerOf(*window);
    player->slotPause();
    ScriptedRealControl& control = playing.control();
    // The clip's length is unknown, so that playing opens the clip again.
    control.length = 0;
    const QList<ScriptedRealControl::Event> confirmation = control.replies.take("DoPlay()");
    auto* stopButton = player->findChild<QToolButton*>("m_stopButton");
    ASSERT_TRUE(stopButton->isEnabled());
    bool stoppedInTheWait = false;
    QObject::connect(stopButton, &QToolButton::clicked, &control, [&, confirmation] {
        stoppedInTheWait = player->playState() == ArchivePlayer::Ready;
        for (const ScriptedRealControl::Event& event : confirmation) {
            control.post(event);
        }
    });
    bool clicked = false;
    control.onCommand = [&](const QString& call) {
        followCommand(control, call);
        if (!clicked && call == "DoPlay()") {
            clicked = true;
            clickFromTheWindowSystem(stopButton);
        }
    };
    log.clear();

    clickButton(*window, "m_playButton");
    control.onCommand = nullptr;
    ASSERT_TRUE(clicked);
    EXPECT_FALSE(stoppedInTheWait);
    EXPECT_EQ(player->playState(), ArchivePlayer::Ready);
    EXPECT_EQ(player->position(), 0.0);
    const QStringList waits = log.linesStartingWith("RealPlayer::waitFor");
    EXPECT_TRUE(waits.filter("timed out").isEmpty()) << qPrintable(waits.join('\n'));
    EXPECT_TRUE(errors.messages().isEmpty()) << errors.first().toStdString();
}

// Ended by a signal, the container releases its control once its loop has ended, as its main
// does: the control's media player is destroyed then, not left for an event loop that never runs.
TEST(ContainerEndedByASignal, DestroysItsMediaPlayer) {
    TempDirGuard tmp;
    MessageLog log;
    PlayingWindow playing(Program::Container, recordingWithRealAudioAndAnIndex(), tmp.path());
    ASSERT_TRUE(playing.isPlaying());
    const QPointer<ScriptedRealControl> control = &playing.control();
    const TerminationSignals terminationSignals;
    QTimer::singleShot(0, [] { std::raise(SIGTERM); });
    EXPECT_EQ(runApplicationLoop(), 0);
    AxServer::instance().shutDown();
    EXPECT_TRUE(control.isNull());
}

// Gives the object up, as the container gives up a closed control, from a round of the loop of
// the modal box or dialog with the title, and answers it at a later round. Other modal widgets
// (a load's progress dialog) are left alone.
ModalWatcher::Handler giveUpWhileUp(const QString& title, QObject* object, bool& givenUp) {
    return [title, object, &givenUp](QDialog* dialog) {
        if (givenUp || dialog->windowTitle() != title) {
            return;
        }
        givenUp = true;
        NestedEventPass::deleteLater(object);
        ModalWatcher::later(dialog, [dialog] { dialog->reject(); });
    };
}

// The standalone program's boxes and dialogs run events while the code that opened them waits
// for the answer. What is given up meanwhile goes only once that code has returned.
TEST(WindowClosedDuringWait, WhatIsGivenUpWhileABoxIsUpGoesOnlyAfterTheBoxHasReturned) {
    TempDirGuard tmp;
    MessageLog log;
    RecordingWriter newer;
    newer.setVersionWord(0x41);
    newer.addEvent(0.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    newer.addEvent(0.5, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    const QString newerPath = tmp.path() + "/newer.vrk";
    ASSERT_TRUE(newer.writeTo(newerPath));
    const QString brokenPath = tmp.path() + "/broken.vrk";
    QFile broken(brokenPath);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a recording");
    broken.close();

    struct Box {
        const char* title;
        std::function<void(ArchiveViewer&)> open;
    };
    const Box boxes[] = {
        {"About Ombrevia", [](ArchiveViewer& w) { w.toolBar()->billboard()->showAboutBox(); }},
        {"Player is obsolete", [&](ArchiveViewer& w) { w.openRecording(newerPath); }},
        {"Error loading recording", [&](ArchiveViewer& w) { w.openRecording(brokenPath); }},
        {"Open Conference Recording", [](ArchiveViewer& w) { w.openFileDialog(); }},
    };
    g_isStandalone = true;
    for (const Box& box : boxes) {
        ArchiveViewer window;
        const QPointer<QObject> object = new QObject;
        bool givenUp = false;
        {
            const ModalWatcher boxWatcher(giveUpWhileUp(box.title, object, givenUp));
            box.open(window);
        }
        EXPECT_TRUE(givenUp) << box.title;
        EXPECT_FALSE(object.isNull()) << box.title;
        EXPECT_TRUE(QTest::qWaitFor([&] { return object.isNull(); }, 10000)) << box.title;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
