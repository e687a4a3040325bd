#pragma once

#include <QString>

#include <map>

class Archive;
struct IndexEntry;
class PresentationIndexModel;

// Turns a recording's content and slide events into the lines of the index list, each with its
// time: a section for every showing of a content (a slide deck under its title, or a fixed
// label), and under it the titles of the slides shown or one mark per minute of a shared screen
// or whiteboard. The lines go into a PresentationIndexModel; no widget takes part, so the list
// and the benchmarks build them alike.
class PresentationIndexBuilder {
public:
    explicit PresentationIndexBuilder(PresentationIndexModel& model);

    PresentationIndexBuilder(const PresentationIndexBuilder&) = delete;
    PresentationIndexBuilder& operator=(const PresentationIndexBuilder&) = delete;

    // Rebuilds the lines from the recording's content and slide events in one rebuild of the
    // model; a recording without events leaves them as they are.
    void build(Archive* archive);

    // Each returns the number of the item it added (see PresentationIndexModel).
    int addSection(const QString& text);
    int addItem(const QString& text);
    // Lists one slide under its deck's section; a repeat of the last slide listed is dropped.
    void addEntry(const QString& section, const QString& label, double time);

    // The time a click on the item seeks to: 0 for an item without one.
    double itemTime(int item) const;
    // The line to highlight at a position: the one with the greatest time not after the position
    // (at a line's own time its events have been dispatched and what it shows is up), or the
    // first; PresentationIndexModel::kNoItem while no line has a time.
    int lineAt(double seconds) const;

private:
    struct Tables;

    void clear();
    void readEntry(Archive* archive, const IndexEntry& entry, Tables& tables);
    void showContent(Archive* archive, const IndexEntry& entry, Tables& tables);
    void addTimedSection(const QString& text, double time);
    void addMinuteMarks(double start, double end);
    static double marksEnd(Archive* archive, const IndexEntry& showing, unsigned numEvents);
    static double showingEnd(Archive* archive, const IndexEntry& showing, unsigned numEvents);
    void recordTime(int item, double time, bool highlighted);

    PresentationIndexModel& m_model;
    int m_lastSection;
    int m_lastItem;
    std::map<int, double> m_itemTimes;
    std::map<double, int> m_timeItems;
};
