/*
 * Exercises the archive viewer window: opening recordings that load, fail, throw or get cancelled,
 * the sizes of its dialogs, its layout, the lifetime of its event handlers and of its instance,
 * and its teardown while a clip plays. The dispatch helper feeds encoded records through the
 * handler manager singleton as playback would. OpenWatcher and ModalWatcher answer each modal
 * dialog as it opens, so the blocking open returns. After each window goes, posted deferred
 * deletes are flushed so the next window starts without leftovers.
 */
#include "player/ArchiveViewer.h"
#include "archive/Globals.h"
#include "events/EventData.h"
#include "events/EventHandlerManager.h"
#include "events/EventType.h"
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "viewer/Billboard.h"
#include "viewer/CurrentRecording.h"
#include "viewer/Viewer.h"

#include "AudioClipMaker.h"
#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "MessageLog.h"
#include "ModalWatcher.h"
#include "RecordingWriter.h"
#include "TempDirGuard.h"
#include "TitleBarWidth.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// The record's bytes are handed over by pointer with its size, so the array must stay alive for
// the dispatch; the null first argument means no sender.
void dispatch(int type, const QByteArray& record, Archive* archive) {
    EventData event(type, unsigned(record.size()),
                    reinterpret_cast<const unsigned char*>(record.constData()), archive);
    EventHandlerManager::instance()->dispatch(nullptr, &event);
}

// Any active timer among the progress dialog's children is taken to mean it may still show itself
// later, even while it is hidden now.
bool aShowTimerRuns(QProgressDialog* dialog) {
    for (QTimer* timer : dialog->findChildren<QTimer*>()) {
        if (timer->isActive()) {
            return true;
        }
    }
    return false;
}

// Watches a window's open: answers message boxes as they open, noting whether the progress
// dialog was out of the way while each was up, and cancels the load on request once its dialog
// shows.
class OpenWatcher {
public:
    // The dialog pointer is taken before the open begins, and every modal dialog the watcher sees
    // goes to look.
    OpenWatcher(ArchiveViewer& window, bool cancelLoad)
        : m_dialog(window.progressCallback()->dialog()), m_cancelLoad(cancelLoad),
          m_watcher([this](QDialog* dialog) { look(dialog); }) {}

    // Window titles of the message boxes, in the order they opened.
    QStringList boxTitles;
    // Set once any box opened while the progress dialog was visible or could still show; it is
    // never reset.
    bool dialogAroundABox = false;

private:
    // The flag is cleared before canceled is emitted, so a second showing of the dialog cannot
    // cancel again. Each message box is rejected after its title and the dialog's state are noted;
    // otherwise the open would stay blocked on it.
    void look(QDialog* shown) {
        if (shown == m_dialog && m_cancelLoad) {
            m_cancelLoad = false;
            emit m_dialog->canceled();
        }
        auto* box = qobject_cast<QMessageBox*>(shown);
        if (box != nullptr) {
            boxTitles << box->windowTitle();
            dialogAroundABox =
                dialogAroundABox || m_dialog->isVisible() || aShowTimerRuns(m_dialog);
            box->reject();
        }
    }

    QProgressDialog* m_dialog;
    bool m_cancelLoad;
    ModalWatcher m_watcher;
};

// Reads the clip, then removes its file, so the temporary folder holds only what the recording
// needs; an unreadable file gives an empty array.
QByteArray takeClip(const QString& path) {
    QFile file(path);
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.remove();
    return bytes;
}

// A recording whose audio is a Windows Media clip for 3 s, then a RealMedia clip for 4 s.
bool writeTwoClipRecording(const QString& dir, const QString& path) {
    // Either clip failing to generate aborts before anything is written. The offsets returned by
    // addMedia place each clip in the media data, and the two audio events at 0 s and 3 s point to
    // them. The slides event at 7 s, where the second clip (3 + 4 s) ends, sets the recording's
    // end.
    if (!AudioClipMaker::toneWma(dir + "/first.wma", 3.0) ||
        !AudioClipMaker::make(dir + "/second.rm", "sine=frequency=1000:sample_rate=8000:duration=4",
                              "real_144", "rm", 8000)) {
        return false;
    }
    const QByteArray first = takeClip(dir + "/first.wma");
    const QByteArray second = takeClip(dir + "/second.rm");
    RecordingWriter writer;
    const unsigned firstOffset = writer.addMedia(first);
    const unsigned secondOffset = writer.addMedia(second);
    writer.addEvent(0.0, EventType::AUDIO_STREAM,
                    EventRecordEncoder::audioStream(0, 3, firstOffset, quint32(first.size()), ""));
    writer.addEvent(
        3.0, EventType::AUDIO_STREAM,
        EventRecordEncoder::audioStream(1, 4, secondOffset, quint32(second.size()), ""));
    writer.addEvent(7.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    return writer.writeTo(path);
}

} // namespace

// Once a load has ended, whatever its outcome, the progress dialog is hidden and nothing is
// left running that would show it again, over the error box or over the playing window.
TEST(ArchiveViewer, TheProgressDialogStaysHiddenOnceTheLoadEnds) {
    // Prepares a two-event recording, an empty one, the same events under a different version
    // word, and a plain text file; missing.vrk is never written.
    TempDirGuard tmp;
    RecordingWriter shortRecording;
    shortRecording.addEvent(0.0, EventType::CONTENT_ALLOCATE,
                            EventRecordEncoder::contentAllocate(1, 2));
    shortRecording.addEvent(0.5, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(1));
    RecordingWriter newerMajor = shortRecording;
    newerMajor.setVersionWord(0x80);
    ASSERT_TRUE(shortRecording.writeTo(tmp.path() + "/short.vrk"));
    ASSERT_TRUE(RecordingWriter().writeTo(tmp.path() + "/empty.vrk"));
    ASSERT_TRUE(newerMajor.writeTo(tmp.path() + "/newer.vrk"));
    QFile text(tmp.path() + "/text.vrk");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a recording");
    text.close();

    // cancel has the watcher cancel once the dialog shows, raises means openRecording throws
    // runtime_error, boxes lists the titles expected, and opened means openCancelled reports
    // false.
    struct Case {
        const char* file;
        bool cancel;
        bool raises;
        QStringList boxes;
        bool opened;
    };
    // Unreadable and missing files each show one error box and count as cancelled. Empty and short
    // recordings open without a box. A cancelled open does not open, and the newer version throws
    // without any box.
    const Case cases[] = {
        {"text.vrk", false, false, {"Error loading recording"}, false},
        {"missing.vrk", false, false, {"Error loading recording"}, false},
        {"empty.vrk", false, false, {}, true},
        {"short.vrk", false, false, {}, true},
        {"short.vrk", true, false, {}, false},
        {"newer.vrk", false, true, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + (c.cancel ? " cancelled" : ""));
        {
            // The window lives in its own block so it is destroyed before the deferred deletes are
            // flushed.
            ArchiveViewer window;
            QProgressDialog* dialog = window.progressCallback()->dialog();
            OpenWatcher watcher(window, c.cancel);
            if (c.raises) {
                EXPECT_THROW(window.openRecording(tmp.path() + "/" + c.file), std::runtime_error);
            } else {
                window.openRecording(tmp.path() + "/" + c.file);
                EXPECT_EQ(window.openCancelled(), !c.opened);
            }
            EXPECT_EQ(watcher.boxTitles, c.boxes);
            EXPECT_FALSE(watcher.dialogAroundABox);
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_FALSE(aShowTimerRuns(dialog));
        }
        // Objects the window left for deferred deletion go now, so they cannot interfere with the
        // next case's window or its watcher.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// The progress dialog and the error box are each wide enough for their whole caption, however
// short their label or message.
TEST(ArchiveViewer, TheProgressDialogAndTheErrorBoxShowTheirWholeCaptions) {
    TempDirGuard tmp;
    RecordingWriter recording;
    recording.addEvent(0.0, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    ASSERT_TRUE(recording.writeTo(tmp.path() + "/short.vrk"));
    QFile text(tmp.path() + "/text.vrk");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a recording");
    text.close();

    struct Shown {
        QString caption;
        int width;
    };
    std::vector<Shown> shown;
    // Every modal dialog is noted with its title and width. Only message boxes are rejected, while
    // the progress dialog goes on to close by itself.
    ModalWatcher watcher([&shown](QDialog* dialog) {
        shown.push_back({dialog->windowTitle(), dialog->width()});
        if (qobject_cast<QMessageBox*>(dialog) != nullptr) {
            dialog->reject();
        }
    });
    for (const char* file : {"short.vrk", "text.vrk"}) {
        ArchiveViewer window;
        window.openRecording(tmp.path() + "/" + file);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QStringList captions;
    for (const Shown& s : shown) {
        captions << s.caption;
        // titleBarWidthFor gives the width the caption needs in a title bar, and each shown dialog
        // must be at least that wide.
        EXPECT_GE(s.width, titleBarWidthFor(s.caption)) << s.caption.toStdString();
    }
    EXPECT_TRUE(captions.contains("Loading recording...")) << captions.join(", ").toStdString();
    EXPECT_TRUE(captions.contains("Error loading recording")) << captions.join(", ").toStdString();
}

TEST(ArchiveViewer, IsTheWindowWithTheViewerInTheMiddleAndThePanelAtTheLeft) {
    ArchiveViewer window;
    EXPECT_EQ(window.windowTitle(), "Ombrevia v" + g_versionString);
    EXPECT_EQ(window.centralWidget(), window.viewer());
    EXPECT_EQ(window.toolBarArea(window.toolBar()), Qt::LeftToolBarArea);
    EXPECT_FALSE(window.toolBar()->isMovable());
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.openCancelled());
    // No recording has been opened yet, so there is no address.
    EXPECT_TRUE(window.url().isNull());
    EXPECT_EQ(ArchiveViewer::instance(), &window);
    // The current recording's archive is the one held by the tool bar's player.
    EXPECT_EQ(CurrentRecording::archive(), window.toolBar()->archivePlayer()->archive());
    EXPECT_EQ(window.progressCallback()->objectName(), "m_callBack");
}

TEST(ArchiveViewer, ItsHandlersServeWhileItLivesAndLeaveWithIt) {
    FakeArchive archive;
    const QByteArray info =
        EventRecordEncoder::conferenceInfo(0, 255, 0, 0, "", "", "", "", "Title");
    {
        ArchiveViewer window;
        // The conference record reaches the billboard, whose info text starts with the title
        // "Title".
        dispatch(EventType::CONFERENCE_INFO, info, &archive);
        EXPECT_TRUE(window.toolBar()->billboard()->infoText()->toPlainText().startsWith("Title"));
        dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(3, 2), &archive);
        EXPECT_NE(window.viewer()->content(3), nullptr);
    }
    // Destroying the window clears both the instance and the current archive.
    EXPECT_EQ(ArchiveViewer::instance(), nullptr);
    EXPECT_EQ(CurrentRecording::archive(), nullptr);
    // With the window gone its handlers are no longer registered: nothing reads the records.
    dispatch(EventType::CONFERENCE_INFO, info, &archive);
    // Neither dispatch should reach a handler of the destroyed window.
    dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(3, 2), &archive);
}

TEST(ArchiveViewer, TheLaterOfTwoWindowsIsTheInstanceUntilItGoes) {
    ArchiveViewer first;
    {
        ArchiveViewer second;
        EXPECT_EQ(ArchiveViewer::instance(), &second);
    }
    // The instance does not fall back to the first window, which is still alive; it stays null.
    EXPECT_EQ(ArchiveViewer::instance(), nullptr);
}

// The window goes while the RealMedia clip plays after a seek into it. A clip of this kind
// rewinds by opening its file again; its player stops as it goes, after the extracted clips
// were removed, and must find nothing to open.
TEST(ArchiveViewer, ClosedDuringARealMediaClipItOpensNoClipFileItRemoved) {
    TempDirGuard tmp;
    const QString recording = tmp.path() + "/two-clips.vrk";
    ASSERT_TRUE(writeTwoClipRecording(tmp.path(), recording));
    MessageLog log;
    auto window = std::make_unique<ArchiveViewer>();
    // Opening starts playback at once, as the next assertion requires.
    window->openRecording(recording);
    ArchivePlayer* player = window->toolBar()->archivePlayer();
    ASSERT_EQ(player->playState(), ArchivePlayer::Playing);
    // 4 s lies in the second clip, which covers 3 s to 7 s.
    player->goToPosition(4.0);
    // Only the second clip reaches past 3 s.
    ASSERT_TRUE(QTest::qWaitFor([player] { return player->position() > 4.2; }, 10000));

    // Closing first, then destroying, then flushing deferred deletes runs the player's whole stop
    // path before the log and the folder are read.
    window->close();
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Any line logged by the audio worker, such as a failure to open a removed clip, fails this
    // check.
    EXPECT_EQ(log.linesStartingWith("AudioWorker:").join('\n').toStdString(), "");
    // Only the recording itself may remain; both extracted clips are gone.
    EXPECT_EQ(tmp.files(), QStringList{"two-clips.vrk"});
}
