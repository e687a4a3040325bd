/*
 * Tests the player's panel of tool-bar widgets. Without a participant list, its splitter stacks
 * the billboard, the archive player and the presentation index vertically. A hide button collapses
 * that stack and swaps its own icon. With a ParticipantListManager, the index shares a tab widget
 * with a participant tree that follows the manager's added, removed and cleared signals. Each
 * panel is created with new and parented to a stack-allocated QMainWindow, which deletes it.
 */
#include "player/AVToolBar.h"
#include "player/ArchivePlayer.h"
#include "player/ParticipantListManager.h"
#include "player/PresentationIndex.h"
#include "viewer/Billboard.h"
#include "viewer/ViewManager.h"

#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

TEST(AVToolBar, StacksTheInformationThePlayerAndTheIndexInItsSplitter) {
    QMainWindow window;
    auto* panel = new AVToolBar(&window, nullptr, false);
    EXPECT_EQ(panel->windowTitle(), "Ombrevia Tool Bar");
    QSplitter* splitter = panel->splitter();
    ASSERT_EQ(splitter->count(), 3);
    EXPECT_EQ(splitter->widget(0), panel->billboard());
    EXPECT_EQ(splitter->widget(1), panel->archivePlayer());
    EXPECT_EQ(splitter->widget(2), panel->presentationIndex());
    EXPECT_EQ(splitter->orientation(), Qt::Vertical);
    EXPECT_EQ(panel->archivePlayer()->objectName(), "ArchivePlayer");
    EXPECT_EQ(panel->presentationIndex()->objectName(), "PresentationIndex");
    // With the last argument false there is no tab widget, and the participant list exists without
    // a parent.
    EXPECT_EQ(panel->findChild<QTabWidget*>(), nullptr);
    EXPECT_EQ(panel->participantList()->parent(), nullptr);
    EXPECT_EQ(panel->hideButton()->toolTip(), "Hide/Show the control panel");
    EXPECT_EQ(panel->hideButton()->maximumWidth(), 10);
}

TEST(AVToolBar, TheHideButtonHidesAndShowsTheStack) {
    QMainWindow window;
    auto* panel = new AVToolBar(&window, nullptr, false);
    window.addToolBar(Qt::LeftToolBarArea, panel);
    window.show();
    // The icon is compared as an image rendered at 8 by 75, so a different icon after the click
    // shows as a different image.
    const QImage collapse = panel->hideButton()->icon().pixmap(8, 75).toImage();
    panel->hideButton()->click();
    EXPECT_FALSE(panel->panelVisible());
    EXPECT_FALSE(panel->splitter()->isVisible());
    EXPECT_TRUE(panel->hideButton()->isVisible());
    EXPECT_NE(panel->hideButton()->icon().pixmap(8, 75).toImage(), collapse);
    panel->hideButton()->click();
    EXPECT_TRUE(panel->panelVisible());
    EXPECT_TRUE(panel->splitter()->isVisible());
    EXPECT_EQ(panel->hideButton()->icon().pixmap(8, 75).toImage(), collapse);
}

TEST(AVToolBar, TheParticipantListTakesItsTabAndItsManagersChanges) {
    QMainWindow window;
    ParticipantListManager manager;
    // With the last argument true, the index moves into the first tab and the participant list
    // takes the second.
    auto* panel = new AVToolBar(&window, &manager, true);
    auto* tabs = panel->findChild<QTabWidget*>("lowerleft_tabwidget");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), "Index");
    EXPECT_EQ(tabs->tabText(1), "Participants");
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(tabs->widget(0), panel->presentationIndex());
    QTreeWidget* list = panel->participantList();
    EXPECT_EQ(list->headerItem()->text(0), "Name");
    EXPECT_EQ(list->headerItem()->text(1), "Email");

    emit manager.participantAdded("Ann", "ann@example.org", true);
    emit manager.participantAdded("Bob", "bob@example.org", false);
    // A repeated name with another email adds a separate row rather than replacing Ann's.
    emit manager.participantAdded("Ann", "other@example.org", false);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    EXPECT_TRUE(list->topLevelItem(1)->icon(0).isNull());
    EXPECT_EQ(list->topLevelItem(1)->text(1), "bob@example.org");

    // Removal matches the name case-sensitively, so "ann" removes nothing, while "Ann" removes
    // both Ann rows and leaves Bob first.
    emit manager.participantRemoved("ann");
    EXPECT_EQ(list->topLevelItemCount(), 3);
    emit manager.participantRemoved("Ann");
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Bob");

    // A reset of all views also empties the participant list.
    ViewManager::instance()->resetAll();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    emit manager.participantAdded("Cy", "", false);
    // The manager's clear signal removes the row added just before it.
    emit manager.participantListCleared();
    EXPECT_EQ(list->topLevelItemCount(), 0);
}
