#pragma once

#include "viewer/View.h"

#include <QWidget>

#include <map>

class Archive;
class ArchivePlayer;
struct IndexEntry;
class PresentationIndexModel;
class QModelIndex;
class QTreeView;

// The index list of the left-hand panel: what the conference showed, in the order it showed it.
// Every showing of a content is a section (a slide deck under its title, or a fixed label), with
// the titles of the slides shown or one mark per minute of a shared screen or whiteboard under
// it. A click on a line seeks the player to the line's time; during playback the line at the
// position is highlighted and scrolled into view.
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

    QTreeView* list() const { return m_list; }
    PresentationIndexModel* model() const { return m_model; }

    // Rebuilds the list from the recording's content and slide events.
    void archiveLoaded(Archive* archive) override;
    // Forgets the highlighted line; the lines and their selection stay.
    void reset() override;

    // Each returns the number of the item it added (see PresentationIndexModel).
    int addSection(const QString& text);
    int addItem(const QString& text);
    // Lists one slide under its deck's section; a repeat of the last slide listed is dropped.
    void addEntry(const QString& section, const QString& label, double time);

public slots:
    void handleSingleClick(const QModelIndex& index);
    void handlePositionChanged(double seconds);

private:
    struct Tables;

    void clearList();
    void readEntry(Archive* archive, const IndexEntry& entry, Tables& tables);
    void showContent(Archive* archive, const IndexEntry& entry, Tables& tables);
    void addTimedSection(const QString& text, double time);
    void addMinuteMarks(double start, double end);
    static double marksEnd(Archive* archive, const IndexEntry& showing, unsigned numEvents);
    static double showingEnd(Archive* archive, const IndexEntry& showing, unsigned numEvents);
    void recordTime(int item, double time, bool highlighted);

    ArchivePlayer* m_archivePlayer = nullptr; // not owned
    QTreeView* m_list;
    PresentationIndexModel* m_model;
    int m_lastSection;
    int m_lastItem;
    int m_current;
    bool m_inClick = false;
    std::map<int, double> m_itemTimes;
    std::map<double, int> m_timeItems;
};
