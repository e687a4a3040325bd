/*
 * Builds the side panel: a vertical splitter holding the billboard, the archive player, and either
 * the presentation index alone or a tab widget with the index and a participant tree, with a
 * narrow button beside it that hides and shows the splitter. The participant tree follows the
 * participant list manager's signals whether or not its tab is shown. openArchive clears earlier
 * cancel state, resets the event handlers, and passes the load to the archive player: a local file
 * in standalone mode, otherwise the URL of the parent viewer.
 */
#include "player/AVToolBar.h"

#include "archive/DiagnosticLog.h"
#include "archive/Globals.h"
#include "events/EventHandlerManager.h"
#include "player/ArchivePlayer.h"
#include "player/ArchiveViewer.h"
#include "player/ParticipantListManager.h"
#include "player/PresentationIndex.h"
#include "viewer/Billboard.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>

#include "images/panel_collapse.xpm"
#include "images/panel_expand.xpm"
#include "images/participant.xpm"

// The participant tree is created without a parent; it gets one only if buildParticipantTab puts
// it in a tab, and the destructor frees it otherwise.
AVToolBar::AVToolBar(QMainWindow* parent, ParticipantListManager* participants,
                     bool showParticipants)
    : QToolBar(QStringLiteral("Ombrevia Tool Bar"), parent), m_showParticipants(showParticipants),
      m_participantList(new QTreeWidget), m_participantIcon(participant_xpm),
      m_collapsePixmap(panel_collapse_xpm), m_expandPixmap(panel_expand_xpm),
      m_participantListManager(participants) {
    m_participantList->setObjectName(QStringLiteral("m_participantList"));
    // With a null manager the tree is never filled by signals and stays empty.
    if (m_participantListManager != nullptr) {
        connect(m_participantListManager, &ParticipantListManager::participantAdded, this,
                &AVToolBar::participantAdded);
        connect(m_participantListManager, &ParticipantListManager::participantRemoved, this,
                &AVToolBar::participantRemoved);
        connect(m_participantListManager, &ParticipantListManager::participantListCleared, this,
                &AVToolBar::participantListCleared);
    }

    m_hbox = new QWidget;
    m_hbox->setObjectName(QStringLiteral("m_hbox"));
    m_hbox->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    auto* row = new QHBoxLayout(m_hbox);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_splitter = new QSplitter(Qt::Vertical, m_hbox);
    m_splitter->setObjectName(QStringLiteral("m_splitter"));
    row->addWidget(m_splitter);
    m_billboard = new Billboard(m_splitter, "m_billboard", Qt::WindowFlags(), QString(), nullptr);
    m_splitter->addWidget(m_billboard);
    m_archivePlayer = new ArchivePlayer(m_splitter);
    m_archivePlayer->setObjectName(QStringLiteral("ArchivePlayer"));
    m_splitter->addWidget(m_archivePlayer);
    if (m_showParticipants) {
        buildParticipantTab();
    } else {
        m_presentationIndex = new PresentationIndex(m_splitter);
        m_presentationIndex->setObjectName(QStringLiteral("PresentationIndex"));
        m_splitter->addWidget(m_presentationIndex);
    }
    // The button goes in the row after the splitter, not inside it, so it stays visible while the
    // splitter is hidden.
    buildHideButton(m_hbox);
    row->addWidget(m_hideButton);

    // Both branches above have created the index, so it is never null here.
    m_presentationIndex->setArchivePlayer(m_archivePlayer);
    addWidget(m_hbox);
    setMovable(false);
    setFloatable(false);
    setAllowedAreas(Qt::LeftToolBarArea | Qt::RightToolBarArea);
}

AVToolBar::~AVToolBar() {
    // When addTab has reparented the tree, Qt deletes it with the tab widget, so only a parentless
    // tree is deleted here.
    if (m_participantList->parent() == nullptr) {
        delete m_participantList;
    }
}

void AVToolBar::buildParticipantTab() {
    m_tabWidget = new QTabWidget(m_splitter);
    m_tabWidget->setObjectName(QStringLiteral("lowerleft_tabwidget"));
    m_splitter->addWidget(m_tabWidget);
    // Created without a parent; addTab reparents it to the tab widget.
    m_presentationIndex = new PresentationIndex;
    m_presentationIndex->setObjectName(QStringLiteral("PresentationIndex"));
    m_tabWidget->addTab(m_presentationIndex, QStringLiteral("Index"));
    m_tabWidget->addTab(m_participantList, QStringLiteral("Participants"));
    m_participantList->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Email")});
}

void AVToolBar::buildHideButton(QWidget* box) {
    m_hideButton = new QPushButton(box);
    m_hideButton->setObjectName(QStringLiteral("m_hideButton"));
    m_hideButton->setIcon(m_collapsePixmap);
    m_hideButton->setIconSize(m_collapsePixmap.size());
    // The 10-pixel maximum keeps the button a thin strip, and the Ignored vertical policy lets it
    // take whatever height the row gives.
    m_hideButton->setMaximumWidth(10);
    m_hideButton->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Ignored);
    m_hideButton->setCursor(Qt::PointingHandCursor);
    m_hideButton->setToolTip(QStringLiteral("Hide/Show the control panel"));
    connect(m_hideButton, &QPushButton::clicked, this, &AVToolBar::slotHideButtonPushed);
}

void AVToolBar::openArchive(const QString& file, Archive::ProgressCallback* callback) {
    // A cancel left over from an earlier load would otherwise stop this one.
    m_archivePlayer->archive()->setCancelled(false);
    if (callback != nullptr) {
        callback->m_cancelled = false;
    }
    qCDebug(lcOmbrevia, "AVToolBar::openArchive: loading archive");
    EventHandlerManager::instance()->resetAll();
    if (g_isStandalone) {
        m_archivePlayer->loadLocal(file, callback);
    } else if (auto* window = qobject_cast<ArchiveViewer*>(parentWidget())) {
        m_archivePlayer->loadStreaming(window->url());
    }
}

void AVToolBar::slotHideButtonPushed() {
    // Only the splitter is hidden, and the icon shows what the next click will do.
    m_panelVisible = !m_panelVisible;
    m_splitter->setVisible(m_panelVisible);
    m_hideButton->setIcon(m_panelVisible ? m_collapsePixmap : m_expandPixmap);
}

void AVToolBar::participantAdded(QString name, QString email, bool flag) {
    // The flag only decides whether the first column gets the participant icon.
    auto* row = new QTreeWidgetItem(m_participantList, {name, email});
    if (flag) {
        row->setIcon(0, m_participantIcon);
    }
}

void AVToolBar::participantRemoved(QString name) {
    // The name is matched exactly and case-sensitively in the first column. Only the first match
    // is removed, so with duplicate names one row goes per signal, and with no match nothing
    // changes.
    const QList<QTreeWidgetItem*> rows =
        m_participantList->findItems(name, Qt::MatchExactly | Qt::MatchCaseSensitive, 0);
    if (!rows.isEmpty()) {
        // takeTopLevelItem detaches the row from the tree without freeing it, so it is deleted
        // here.
        delete m_participantList->takeTopLevelItem(
            m_participantList->indexOfTopLevelItem(rows.first()));
    }
}

void AVToolBar::participantListCleared() {
    m_participantList->clear();
}

void AVToolBar::reset() {
    m_participantList->clear();
}
