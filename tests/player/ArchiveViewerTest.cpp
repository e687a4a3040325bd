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

#include "EventRecordEncoder.h"
#include "FakeArchive.h"

#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

namespace {

void dispatch(int type, const QByteArray& record, Archive* archive) {
    EventData event(type, unsigned(record.size()),
                    reinterpret_cast<const unsigned char*>(record.constData()), archive);
    EventHandlerManager::instance()->dispatch(nullptr, &event);
}

} // namespace

TEST(ArchiveViewer, IsTheWindowWithTheViewerInTheMiddleAndThePanelAtTheLeft) {
    ArchiveViewer window;
    EXPECT_EQ(window.windowTitle(), "Ombrevia v" + g_versionString);
    EXPECT_EQ(window.centralWidget(), window.viewer());
    EXPECT_EQ(window.toolBarArea(window.toolBar()), Qt::LeftToolBarArea);
    EXPECT_FALSE(window.toolBar()->isMovable());
    EXPECT_FALSE(window.windowIcon().isNull());
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.openCancelled());
    EXPECT_TRUE(window.url().isNull());
    EXPECT_EQ(ArchiveViewer::instance(), &window);
    EXPECT_EQ(CurrentRecording::archive(), window.toolBar()->archivePlayer()->archive());
    EXPECT_EQ(window.progressCallback()->objectName(), "m_callBack");
}

TEST(ArchiveViewer, ItsHandlersServeWhileItLivesAndLeaveWithIt) {
    FakeArchive archive;
    const QByteArray info =
        EventRecordEncoder::conferenceInfo(0, 255, 0, 0, "", "", "", "", "Title");
    {
        ArchiveViewer window;
        dispatch(EventType::CONFERENCE_INFO, info, &archive);
        EXPECT_TRUE(window.toolBar()->billboard()->infoText()->toPlainText().startsWith("Title"));
        dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(3, 2), &archive);
        EXPECT_NE(window.viewer()->content(3), nullptr);
    }
    EXPECT_EQ(ArchiveViewer::instance(), nullptr);
    EXPECT_EQ(CurrentRecording::archive(), nullptr);
    // With the window gone its handlers are no longer registered: nothing reads the records.
    dispatch(EventType::CONFERENCE_INFO, info, &archive);
    dispatch(EventType::CONTENT_ALLOCATE, EventRecordEncoder::contentAllocate(3, 2), &archive);
}

TEST(ArchiveViewer, TheLaterOfTwoWindowsIsTheInstanceUntilItGoes) {
    ArchiveViewer first;
    {
        ArchiveViewer second;
        EXPECT_EQ(ArchiveViewer::instance(), &second);
    }
    EXPECT_EQ(ArchiveViewer::instance(), nullptr);
}
