#pragma once

#include "archive/Archive.h"
#include "viewer/View.h"

#include <QPixmap>
#include <QToolBar>

class ArchivePlayer;
class Billboard;
class ParticipantListManager;
class PresentationIndex;
class QMainWindow;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTreeWidget;

// The left-hand panel: the conference information, the player and the index list in a vertical
// splitter, with a narrow button beside it that hides and shows the stack. Every open starts
// here. The participant list exists but is shown only when asked for at construction.
class AVToolBar : public QToolBar, public View {
    Q_OBJECT
    Q_INTERFACES(View)
public:
    AVToolBar(QMainWindow* parent, ParticipantListManager* participants, bool showParticipants);
    ~AVToolBar() override;

    // Starts a load: of the local file with the callback in the standalone program, of the
    // window's servlet URL in the embedded control.
    void openArchive(const QString& file, Archive::ProgressCallback* callback);

    ArchivePlayer* archivePlayer() const { return m_archivePlayer; }
    Billboard* billboard() const { return m_billboard; }
    PresentationIndex* presentationIndex() const { return m_presentationIndex; }
    QTreeWidget* participantList() const { return m_participantList; }
    QSplitter* splitter() const { return m_splitter; }
    QPushButton* hideButton() const { return m_hideButton; }
    bool panelVisible() const { return m_panelVisible; }

    void reset() override;

public slots:
    void participantAdded(QString name, QString email, bool flag);
    void participantRemoved(QString name);
    void participantListCleared();
    void slotHideButtonPushed();

private:
    void buildParticipantTab();
    void buildHideButton(QWidget* box);

    bool m_showParticipants;
    bool m_panelVisible = true;
    Billboard* m_billboard = nullptr;
    QTreeWidget* m_participantList;
    QTabWidget* m_tabWidget = nullptr;
    QSplitter* m_splitter = nullptr;
    QWidget* m_hbox = nullptr;
    QPushButton* m_hideButton = nullptr;
    QPixmap m_participantIcon;
    QPixmap m_collapsePixmap;
    QPixmap m_expandPixmap;
    PresentationIndex* m_presentationIndex = nullptr;
    ParticipantListManager* m_participantListManager;
    ArchivePlayer* m_archivePlayer = nullptr;
};
