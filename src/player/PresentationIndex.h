#pragma once

#include "player/PresentationIndexBuilder.h"
#include "viewer/View.h"

#include <QWidget>

class Archive;
class ArchivePlayer;
class PresentationIndexModel;
class PresentationIndexView;
class QModelIndex;
class QTreeView;

// The index list of the left-hand panel: what the conference showed, in the order it showed it.
// Every showing of a content is a section (a slide deck under its title, or a fixed label), with
// the titles of the slides shown or one mark per minute of a shared screen or whiteboard under
// it. A click on a line seeks the player to the line's time; during playback the line at the
// position is highlighted and scrolled into view. A PresentationIndexBuilder makes the lines and
// knows their times; this widget shows them and follows the player.
//
// The list is a tree view filling this widget rather than the widget itself: a tree view has a
// reset of its own, which its model calls and which must not be the View's reset.
class PresentationIndex : public QWidget, public View {
    Q_OBJECT
    Q_INTERFACES(View)

public:
    explicit PresentationIndex(QWidget* parent = nullptr);
    ~PresentationIndex() override;

    // Once, right after construction: the player to seek and to follow.
    void setArchivePlayer(ArchivePlayer* player);

    QTreeView* list() const;
    PresentationIndexModel* model() const { return m_model; }

    // Rebuilds the list from the recording's content and slide events.
    void archiveLoaded(Archive* archive) override;
    // Forgets the highlighted line; the lines and their selection stay.
    void reset() override;

public slots:
    void handleSingleClick(const QModelIndex& index);
    void handlePositionChanged(double seconds);

private:
    void listRebuilt();

    ArchivePlayer* m_archivePlayer = nullptr; // not owned
    PresentationIndexView* m_list;
    PresentationIndexModel* m_model;
    PresentationIndexBuilder m_builder;
    int m_current;
    bool m_inClick = false;
};
