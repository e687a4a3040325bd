/*
 * Runs the player's start-up inside the test process: runProgram calls ombreviaMain on the shared
 * OmbreviaApplication with freshly installed termination-signal handlers, while a ModalLog answers
 * each modal dialog as it opens and records what it showed. The fixture writes recordings into a
 * temporary directory, and removeWritten deletes them again. On destruction the fixture sets
 * g_isStandalone back to true and expects the directory to be empty, so a temporary file the
 * program leaves behind fails the test. whenWindowShown polls every 10 ms for a visible
 * MainWidget, so a test can act once playback begins. Exit codes and logged boxes are then
 * compared with what loadMessage gets by loading the same file directly.
 */
#include "archive/Globals.h"
#include "archive/LocalArchive.h"
#include "events/EventType.h"
#include "player/ArchiveViewer.h"
#include "player/OmbreviaApplication.h"
#include "player/OmbreviaMain.h"
#include "player/TerminationSignals.h"
#include "streaming/ErrorSink.h"
#include "viewer/MainWidget.h"

#include "EventRecordEncoder.h"
#include "ModalWatcher.h"
#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "TitleBarWidth.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QRandomGenerator>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace {

// Precondition: the application object is an OmbreviaApplication, as the test main creates it; the
// cast is not checked.
OmbreviaApplication& application() {
    return *static_cast<OmbreviaApplication*>(QCoreApplication::instance());
}

// What the program showed in its modal boxes and dialogs, answered as they open: message boxes
// and the file dialog are rejected, the progress dialog is cancelled when asked to. Other
// modal widgets (a box a test opened itself) are left open.
class ModalLog {
public:
    // The watcher's callback captures this, so the log must not move while it lives; m_watcher is
    // declared last, so it starts after m_cancelProgress is set.
    explicit ModalLog(bool cancelProgress = false)
        : m_cancelProgress(cancelProgress), m_watcher([this](QDialog* dialog) { answer(dialog); }) {
    }

    QStringList titles;
    QStringList texts;
    // The widths of the message boxes, as they showed.
    QList<int> widths;
    // Overwritten by each file dialog, so it reflects the last one seen.
    bool sawFileDialog = false;

private:
    // Progress dialogs are handled first and never logged; a file dialog logs its filters as its
    // text; anything else must be a QMessageBox.
    void answer(QDialog* modal) {
        if (auto* progress = qobject_cast<QProgressDialog*>(modal)) {
            if (m_cancelProgress) {
                // Emitting the signal runs whatever the program connected to Cancel, as a click
                // would, without closing the dialog here.
                emit progress->canceled();
            }
            return;
        }
        if (auto* files = qobject_cast<QFileDialog*>(modal)) {
            sawFileDialog = files->objectName() == "open_recording_file";
            titles << files->windowTitle();
            // Joined with ";;", so a case can compare against "Recording files(*.vrk);;Any
            // file(*)".
            texts << files->nameFilters().join(";;");
            files->reject();
            return;
        }
        auto* box = qobject_cast<QMessageBox*>(modal);
        // A box the test itself opened carries leaveOpen and is skipped, so its exec() keeps
        // waiting.
        if (box == nullptr || box->property("leaveOpen").toBool()) {
            return;
        }
        titles << box->windowTitle();
        texts << box->text();
        // Read before reject(), while the box is still showing.
        widths << box->width();
        box->reject();
    }

    bool m_cancelProgress;
    ModalWatcher m_watcher;
};

// Runs the program's start-up as its main does, with its handlers of the termination signals.
int runProgram(const QStringList& arguments) {
    // The application keeps the first error it meets, so each run clears it; otherwise an earlier
    // test's error would decide this run's result.
    application().clearError();
    // The handlers live only for this run and go away when ombreviaMain returns.
    const TerminationSignals terminationSignals;
    // "ombrevia" stands in argv[0], so the test's arguments begin at index 1, as on a real command
    // line.
    return ombreviaMain(application(), QStringList{"ombrevia"} + arguments, terminationSignals);
}

// Gives the text the program should show for this file: an exception's what() if the load throws,
// otherwise the callback's error message.
QString loadMessage(const QString& path) {
    LocalArchive archive;
    Archive::ProgressCallback callback;
    try {
        archive.load(QFile::encodeName(path).toStdString(), &callback, false);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    }
    return callback.getErrorMessage();
}

RecordingWriter shortRecording(bool withConferenceInfo) {
    RecordingWriter writer;
    if (withConferenceInfo) {
        writer.addEvent(0, EventType::CONFERENCE_INFO,
                        EventRecordEncoder::conferenceInfo(0, 255, 0, 0, "A", "B", "", "", "T"));
    }
    writer.addEvent(0, EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(1, 2));
    writer.addEvent(0, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    writer.addEvent(0.5, EventType::ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(1));
    return writer;
}

// 16 MiB of media that does not compress: a load long enough to be interrupted.
RecordingWriter largeRecording() {
    // Noise does not compress, so the load takes long enough to be cancelled or signalled.
    RecordingWriter large = shortRecording(true);
    QByteArray noise(16 * 1024 * 1024, '\0');
    QRandomGenerator generator(7);
    // fillRange writes 16 MiB / 4 = 4194304 words, which covers every byte; the fixed seed makes
    // each run alike.
    generator.fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
    large.addMedia(noise);
    return large;
}

class StartUpTest : public ::testing::Test {
protected:
    // Runs after each test body; a test that skips removeWritten fails here as well.
    ~StartUpTest() override {
        g_isStandalone = true;
        EXPECT_EQ(m_temp.files(), QStringList()) << "temporary files left behind";
    }

    // The name is remembered for removeWritten; EXPECT rather than ASSERT, so a path is still
    // returned.
    QString write(const RecordingWriter& writer, const QString& name = "test.vrk") {
        const QString path = m_temp.path() + "/" + name;
        EXPECT_TRUE(writer.writeTo(path));
        m_written << name;
        return path;
    }

    QString writeBytes(const QByteArray& bytes, const QString& name) {
        const QString path = m_temp.path() + "/" + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        m_written << name;
        return path;
    }

    // Removes only what the test wrote; whatever the program created must already be gone for the
    // destructor's check to pass.
    void removeWritten() {
        for (const QString& name : m_written) {
            QFile::remove(m_temp.path() + "/" + name);
        }
        m_written.clear();
    }

    // Runs fn once the program's window is shown, which it is just before its event loop runs
    // (a timer that fired earlier would run inside the load's progress reports).
    void whenWindowShown(std::function<void()> fn) {
        // Drops the slot of an earlier call, so in a loop only the latest fn runs.
        m_poll.disconnect();
        QObject::connect(&m_poll, &QTimer::timeout, [this, fn] {
            QWidget* window = MainWidget::get();
            if (window != nullptr && window->isVisible()) {
                // Stopped before fn, because fn may run a nested event loop (a box's exec()) in
                // which the timer would fire again.
                m_poll.stop();
                fn();
            }
        });
        m_poll.start(10);
    }

    TempDirGuard m_temp;
    QStringList m_written;
    QTimer m_poll;
};

} // namespace

TEST_F(StartUpTest, AFailedLoadShowsItsMessageAndEndsWithZeroWithoutTheEventLoop) {
    RecordingWriter damaged = shortRecording(true);
    // Three distinct failures: no file, plain text, and a stream damaged at byte 20.
    damaged.damageStreamAt(20);
    const QString paths[] = {m_temp.path() + "/missing.vrk",
                             writeBytes("this is not a recording", "text.vrk"),
                             write(damaged, "damaged.vrk")};
    for (const QString& path : paths) {
        ModalLog log;
        EXPECT_EQ(runProgram({path}), 0);
        EXPECT_EQ(log.titles, QStringList{"Error loading recording"}) << path.toStdString();
        EXPECT_EQ(log.texts, QStringList{loadMessage(path)});
        EXPECT_FALSE(log.texts.value(0).isEmpty());
        // No main window exists, which shows the event loop never started.
        EXPECT_EQ(MainWidget::get(), nullptr);
    }
    removeWritten();
}

TEST_F(StartUpTest, ANewerMajorVersionEndsInTheErrorBoxWithMinusOne) {
    RecordingWriter newer = shortRecording(true);
    newer.setVersionWord(0x80);
    const QString path = write(newer);
    ModalLog log;
    // Unlike an ordinary failed load, this ends with -1 under the generic error title.
    EXPECT_EQ(runProgram({path}), -1);
    EXPECT_EQ(log.titles, QStringList{"Ombrevia error"});
    EXPECT_EQ(log.texts, QStringList{loadMessage(path)});
    removeWritten();
}

TEST_F(StartUpTest, OnlyALastArgumentEndingInVrkIsOpenedOtherwiseTheFileDialogAsks) {
    struct Case {
        QStringList arguments;
        bool opens;
    };
    const QString missing = m_temp.path() + "/missing";
    // Traced: ".VRK" and ".Vrk" open, since case is ignored; "missingvrk" opens, since no dot is
    // needed; a .vrk followed by "other" does not, since only the last argument counts; ".vrk.bak"
    // does not.
    const Case cases[] = {
        {{}, false},
        {{missing + ".VRK"}, true},
        {{missing + "vrk"}, true},
        {{missing + ".vrk", "other"}, false},
        {{"other", missing + ".Vrk"}, true},
        {{missing + ".vrk.bak"}, false},
    };
    for (const Case& c : cases) {
        ModalLog log;
        EXPECT_EQ(runProgram(c.arguments), 0);
        // Every path is missing, so an opened file shows up as the load error box.
        const QString expected = c.opens ? "Error loading recording" : "Open Conference Recording";
        EXPECT_EQ(log.titles, QStringList{expected}) << c.arguments.join(' ').toStdString();
        if (!c.opens) {
            EXPECT_TRUE(log.sawFileDialog);
            EXPECT_EQ(log.texts.value(0), "Recording files(*.vrk);;Any file(*)");
        }
    }
}

TEST_F(StartUpTest, ACancelledLoadEndsWithZeroAndLeavesNoTemporaryFile) {
    const QString path = write(largeRecording());
    ModalLog log(true);
    EXPECT_EQ(runProgram({path}), 0);
    EXPECT_TRUE(log.titles.isEmpty()) << log.titles.join(", ").toStdString();
    removeWritten();
}

// Asked to terminate while a recording loads, the program ends the load as its Cancel button
// does and then ends itself as after a cancelled load: nothing plays, no box is shown and no
// temporary file is left.
TEST_F(StartUpTest, ATerminationSignalDuringTheLoadEndsTheLoadAndTheProgram) {
    const QString path = write(largeRecording());
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        ModalLog log;
        bool raised = false;
        // A second watcher raises the signal at the first progress dialog; the flag keeps it to
        // one raise per run.
        const ModalWatcher whileLoading([&raised, signal](QDialog* dialog) {
            if (!raised && qobject_cast<QProgressDialog*>(dialog) != nullptr) {
                raised = true;
                std::raise(signal);
            }
        });
        bool played = false;
        // Reached only if the load was not ended; closing the window lets runProgram return
        // instead of hanging.
        whenWindowShown([&played] {
            played = true;
            MainWidget::get()->close();
        });
        EXPECT_EQ(runProgram({path}), 0);
        EXPECT_TRUE(raised);
        EXPECT_FALSE(played);
        EXPECT_TRUE(log.titles.isEmpty()) << log.titles.join(", ").toStdString();
    }
    removeWritten();
}

TEST_F(StartUpTest, TheWindowIsShownAfterTheOpenWithOrWithoutConferenceInformation) {
    for (bool withConferenceInfo : {true, false}) {
        const QString path = write(shortRecording(withConferenceInfo));
        ModalLog log;
        bool shown = false;
        whenWindowShown([&shown] {
            QWidget* window = MainWidget::get();
            shown = true;
            EXPECT_EQ(window->windowTitle(), "Ombrevia v" + g_versionString);
            EXPECT_EQ(window->geometry().size(), QSize(760, 560));
            window->close();
        });
        EXPECT_EQ(runProgram({path}), 0);
        EXPECT_TRUE(shown);
        EXPECT_TRUE(log.titles.isEmpty());
        // After return, both the window and the viewer singleton are gone.
        EXPECT_EQ(MainWidget::get(), nullptr);
        EXPECT_EQ(ArchiveViewer::instance(), nullptr);
        removeWritten();
    }
}

TEST_F(StartUpTest, AnErrorRaisedInASlotDuringPlaybackReachesTheErrorBox) {
    for (bool insideAModalBox : {false, true}) {
        RecordingWriter writer = shortRecording(true);
        // A text whose string lost its end cannot be read: its handler raises when it plays.
        QByteArray text = EventRecordEncoder::annotationText(1, 1, 2, 10, 10, Qt::black, 12, 0,
                                                             "Sans", "", "cut");
        // Dropping the last byte cuts off the string's end, so reading the record goes out of
        // range.
        text.chop(1);
        writer.addEvent(0.75, EventType::ANNOTATION_TEXT, text);
        writer.addEvent(1.5, EventType::ANNOTATION_CLEAR, EventRecordEncoder::annotationClear(1));
        const QString path = write(writer);
        ModalLog log;
        int boxesOpened = 0;
        if (insideAModalBox) {
            // The error then arrives while this box's nested loop runs; leaveOpen keeps ModalLog
            // from closing it, and boxesOpened shows the poll fired only once.
            whenWindowShown([&boxesOpened] {
                ++boxesOpened;
                QMessageBox box(QMessageBox::Information, "Open box", "Waits for the user");
                box.setProperty("leaveOpen", true);
                box.exec();
            });
        }
        EXPECT_EQ(runProgram({path}), -1);
        ASSERT_EQ(log.titles, QStringList{"Ombrevia error"});
        EXPECT_EQ(log.texts.first(), "DataBuffer::operator [index] : index out of range.");
        EXPECT_EQ(boxesOpened, insideAModalBox ? 1 : 0);
        removeWritten();
    }
}

// The streaming layer catches what its slots raise and hands it to the application, which shows
// it as it shows any other error, in a box wide enough for its whole caption however short the
// message.
TEST_F(StartUpTest, AnErrorOfTheStreamingLayerReachesTheErrorBox) {
    const QString path = write(shortRecording(false));
    for (const QString& message :
         {QString("There was an error reading the streaming recording:\nNo Such Recording"),
          QString("Connection closed"), QString("x")}) {
        ModalLog log;
        // Reported once playback begins, as the streaming layer does from its slots.
        whenWindowShown([&message] { ErrorSink::report(message); });
        EXPECT_EQ(runProgram({path}), -1);
        ASSERT_EQ(log.titles, QStringList{"Ombrevia error"});
        EXPECT_EQ(log.texts.first(), message);
        // The box is wide enough to show the whole title-bar caption.
        EXPECT_GE(log.widths.first(), titleBarWidthFor("Ombrevia error")) << message.toStdString();
    }
    removeWritten();
}
