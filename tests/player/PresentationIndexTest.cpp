#include "player/PresentationIndex.h"

#include "DemoRecording.h"
#include "EventRecordEncoder.h"
#include "FakeArchive.h"
#include "FakeMediaPlayer.h"
#include "MessageLog.h"
#include "RecordingWriter.h"
#include "SliderGeometry.h"
#include "TempDirGuard.h"

#include "events/EventType.h"
#include "player/ArchivePlayer.h"
#include "player/PresentationIndexBuilder.h"
#include "player/PresentationIndexModel.h"

#include <QApplication>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

enum Kind : quint8 {
    Slides = 0,
    AppShare = 1,
    Whiteboard = 2,
    Welcome = 3,
    CoBrowsing = 4,
    PausePage = 5,
    BeyondTheKinds = 6
};

// Writes the content and slide events of a test recording.
struct Recording {
    unsigned allocate(double t, quint16 content, quint8 kind) {
        return writer.addEvent(t, EventType::CONTENT_ALLOCATE,
                               EventRecordEncoder::contentAllocate(content, kind));
    }
    unsigned deck(double t, quint16 deck, const QString& title, const QStringList& slides) {
        return writer.addEvent(
            t, EventType::SLIDE_DECK,
            EventRecordEncoder::slideDeck(deck, slides.size(), title, "", slides));
    }
    unsigned show(double t, quint16 content, unsigned supersededBy = 0) {
        return writer.addEvent(t, EventType::CONTENT_SHOW, EventRecordEncoder::contentShow(content),
                               supersededBy);
    }
    unsigned slide(double t, quint16 content, quint16 deck, quint16 number) {
        return writer.addEvent(t, EventType::SLIDE_SHOW,
                               EventRecordEncoder::slideShow(content, deck, number));
    }
    // An event that the list does not read.
    unsigned other(double t) {
        return writer.addEvent(t, EventType::SLIDES_10, EventRecordEncoder::slides10(0));
    }

    RecordingWriter writer;
};

// Each line of a list, an entry indented by two blanks under its section.
QStringList linesOf(const PresentationIndexModel& model) {
    QStringList out;
    for (int s = 0; s < model.rowCount(); ++s) {
        const QModelIndex section = model.index(s, 0);
        out << section.data().toString();
        for (int e = 0; e < model.rowCount(section); ++e) {
            out << "  " + model.index(e, 0, section).data().toString();
        }
    }
    return out;
}

// The line at a place in a list: section row, and entry row under it or -1.
QModelIndex lineAt(const PresentationIndexModel& model, int section, int entry) {
    const QModelIndex top = model.index(section, 0);
    return entry < 0 ? top : model.index(entry, 0, top);
}

// The lines built from a recording, with neither a list to show them nor a player to seek.
struct Built {
    explicit Built(const RecordingWriter& writer, unsigned availableEvents = 0xFFFFFFFFu)
        : archive(writer), builder(model) {
        archive.setAvailableEvents(availableEvents);
        builder.build(&archive);
    }

    QStringList lines() const { return linesOf(model); }
    QModelIndex at(int section, int entry = -1) const { return lineAt(model, section, entry); }
    // The time a click on the line seeks to.
    double clickedTime(const QModelIndex& line) const {
        return builder.itemTime(model.itemAt(line));
    }
    // The text of the line highlighted at a position.
    QString highlighted(double position) const { return model.text(builder.lineAt(position)); }

    FakeArchive archive;
    PresentationIndexModel model;
    PresentationIndexBuilder builder;
};

// The list and the player it follows, with the recording loaded as a local file on the silent
// clock and paused at once.
struct Fixture {
    explicit Fixture(const RecordingWriter& writer, unsigned availableEvents = 0xFFFFFFFFu)
        : archive(new FakeArchive(writer)), player(nullptr, std::unique_ptr<Archive>(archive)) {
        archive->setAvailableEvents(availableEvents);
        index.setArchivePlayer(&player);
        player.loadLocal("recording.vrk", nullptr);
        player.slotPause();
    }

    QStringList lines() const { return linesOf(*index.model()); }
    QModelIndex at(int section, int entry = -1) const {
        return lineAt(*index.model(), section, entry);
    }
    // The text of the one selected line; empty when none is, and a failure when several are.
    QString selected() const {
        const QModelIndexList rows = index.list()->selectionModel()->selectedIndexes();
        EXPECT_LE(rows.size(), 1);
        return rows.isEmpty() ? QString() : rows.first().data().toString();
    }
    // The time a click on the line seeks to.
    double clickedTime(const QModelIndex& line) {
        index.handleSingleClick(line);
        return player.position();
    }

    TempDirGuard tmp;
    FakeArchive* archive;
    ArchivePlayer player;
    PresentationIndex index;
};

TEST(PresentationIndex, ListSettings) {
    PresentationIndex index;
    const QTreeView* list = index.list();
    EXPECT_EQ(list->model()->columnCount(), 1);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), "Content");
    EXPECT_EQ(list->indentation(), 10);
    EXPECT_TRUE(list->rootIsDecorated());
    EXPECT_FALSE(list->isSortingEnabled());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_NE(qobject_cast<View*>(&index), nullptr);
}

// Sections per showing; slides listed when their content is the one shown last, or when that
// content is shown later; a repeat of the last slide dropped, and listed again after another
// section.
TEST(PresentationIndex, ShowingsBecomeSectionsInOrder) {
    Recording r;
    r.allocate(0, 1, Slides);
    r.allocate(0, 3, Welcome);
    r.allocate(0, 4, CoBrowsing);
    r.allocate(0, 5, PausePage);
    r.allocate(0, 6, BeyondTheKinds);
    r.deck(0, 7, "Deck", {"A", "B", "C"});
    r.slide(0, 1, 7, 1); // content 1 is not shown yet
    r.show(1, 3);
    r.show(2, 1);
    r.slide(3, 1, 7, 2);
    r.slide(4, 1, 7, 2); // a repeat
    r.show(5, 4);
    r.show(6, 6); // no section, but now the content shown last
    r.slide(7, 1, 7, 0);
    r.show(8, 1);
    r.show(9, 5);
    r.show(10, 1);
    r.slide(11, 1, 7, 0); // a repeat
    r.other(20);
    Fixture f(r.writer);

    EXPECT_EQ(f.lines(), QStringList({"Welcome", "Deck", "  B", "  C", "Co-Browsing", "Deck", "  A",
                                      "Paused", "Deck", "  A"}));
    EXPECT_TRUE(f.index.list()->isExpanded(f.at(1)));

    struct Click {
        int section, entry;
        double time;
    };
    // A deck section seeks to its first slide's time; a dropped repeat took no time.
    for (const Click& c : {Click{0, -1, 1}, Click{1, -1, 2}, Click{1, 0, 2}, Click{1, 1, 3},
                           Click{2, -1, 5}, Click{3, 0, 8}, Click{4, -1, 9}, Click{5, 0, 10}}) {
        EXPECT_EQ(f.clickedTime(f.at(c.section, c.entry)), c.time) << c.section << "/" << c.entry;
    }
    // The highlight for a slide's time goes to the slide, never to its section.
    f.player.setPosition(1.5);
    EXPECT_EQ(f.selected(), "Welcome");
    f.player.setPosition(4.5);
    EXPECT_EQ(f.selected(), "C");
    f.player.setPosition(2.5);
    EXPECT_EQ(f.index.list()->selectionModel()->selectedIndexes(), QModelIndexList{f.at(1, 0)});
}

// What a showing's supersededBy names.
enum Superseder {
    AnEntry,      // an entry that shows nothing, at the case's end time
    None,         // 0
    AnEarlierOne, // an event before the showing
    PastTheIndex  // one past the last event
};

struct MarksCase {
    const char* name;
    quint8 kind;
    double start;
    Superseder superseder;
    double end;      // the superseding entry's time, with AnEntry
    double nextShow; // the time of the next showing of a content, 0 for none
    quint8 nextKind; // the kind of that content
    double last;     // the time of the recording's last event
    std::vector<double> marks;
};

// The events of a case after its showing, in time order: a filler every minute keeps the events
// less than 64 s apart.
enum class After { Filler, Superseder, NextShow };

std::vector<std::pair<double, After>> eventsAfterTheShowing(const MarksCase& c) {
    std::vector<std::pair<double, After>> events;
    for (double t = c.start + 60; t < c.last; t += 60) {
        events.emplace_back(t, After::Filler);
    }
    events.emplace_back(c.last, After::Filler);
    if (c.superseder == AnEntry) {
        events.emplace_back(c.end, After::Superseder);
    }
    if (c.nextShow > 0) {
        events.emplace_back(c.nextShow, After::NextShow);
    }
    std::stable_sort(events.begin(), events.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return events;
}

TEST(PresentationIndex, MinuteMarks) {
    const MarksCase cases[] = {
        {"superseded at 130", Whiteboard, 10, AnEntry, 130, 0, Welcome, 180, {10, 70}},
        {"superseded at 130.5", AppShare, 10, AnEntry, 130.5, 0, Welcome, 130.5, {10, 70, 130}},
        {"superseded at its start", AppShare, 50, AnEntry, 50, 0, Welcome, 50, {}},
        {"none: to the last event", Whiteboard, 10, None, 0, 0, Welcome, 135, {10, 70, 130}},
        {"an earlier one: to the last event",
         Whiteboard,
         10,
         AnEarlierOne,
         0,
         0,
         Welcome,
         135,
         {10, 70, 130}},
        {"past the index: to the last event",
         AppShare,
         10,
         PastTheIndex,
         0,
         0,
         Welcome,
         135,
         {10, 70, 130}},
        {"the next showing before the superseding entry",
         Whiteboard,
         10,
         AnEntry,
         250,
         130,
         Welcome,
         300,
         {10, 70}},
        {"the next showing before the last event",
         AppShare,
         10,
         None,
         0,
         130.5,
         Welcome,
         300,
         {10, 70, 130}},
        {"the superseding entry before the next showing",
         Whiteboard,
         10,
         AnEntry,
         70.5,
         200,
         Welcome,
         300,
         {10, 70}},
        {"a next showing that lists no section",
         AppShare,
         10,
         None,
         0,
         100,
         BeyondTheKinds,
         300,
         {10, 70}},
    };
    for (const MarksCase& c : cases) {
        SCOPED_TRACE(c.name);
        Recording r;
        r.allocate(0, 2, c.kind);
        const unsigned earlier = r.allocate(0, 3, c.nextKind);
        // The showing is event 2.
        const std::vector<std::pair<double, After>> after = eventsAfterTheShowing(c);
        const unsigned numEvents = 3 + static_cast<unsigned>(after.size());
        unsigned superseding = 0;
        for (unsigned i = 0; i < after.size(); ++i) {
            if (after[i].second == After::Superseder) {
                superseding = 3 + i;
            }
        }
        const unsigned stored[] = {superseding, 0, earlier, numEvents};
        r.show(c.start, 2, stored[c.superseder]);
        for (const auto& [time, what] : after) {
            if (what == After::NextShow) {
                r.show(time, 3);
            } else {
                r.other(time);
            }
        }
        ASSERT_EQ(r.writer.numEvents(), numEvents);
        Built f(r.writer);

        const QString section = c.kind == Whiteboard ? "Whiteboard" : "AppShare";
        QStringList expected{section};
        for (unsigned k = 0; k < c.marks.size(); ++k) {
            expected << QString("  0:0%1:00").arg(k);
        }
        if (c.nextShow > 0 && c.nextKind == Welcome) {
            expected << "Welcome";
        }
        EXPECT_EQ(f.lines(), expected);
        for (int k = 0; k < static_cast<int>(c.marks.size()); ++k) {
            EXPECT_EQ(f.clickedTime(f.at(0, k)), c.marks[k]) << k;
        }
        if (!c.marks.empty()) {
            // The first mark, not the section, is highlighted at the start.
            EXPECT_EQ(f.highlighted(c.start + 0.5), "0:00:00");
        }
    }
}

// Showings that nothing supersedes, one every 90 s through a long recording: each keeps its two
// marks to itself, so the list grows with the recording's minutes and entries only.
TEST(PresentationIndex, MarksOfUnsupersededShowingsStopAtTheNextShowing) {
    constexpr int kShowings = 200;
    Recording r;
    r.allocate(0, 1, Whiteboard);
    r.allocate(0, 2, AppShare);
    for (int i = 0; i < kShowings; ++i) {
        r.show(90.0 * i, i % 2 == 0 ? 1 : 2);
        r.other(90.0 * i + 45);
    }
    r.other(90.0 * kShowings);
    Built f(r.writer);
    const QStringList lines = f.lines();
    ASSERT_EQ(lines.size(), 3 * kShowings);
    for (int i = 0; i < kShowings; ++i) {
        EXPECT_EQ(lines.mid(3 * i, 3),
                  QStringList({i % 2 == 0 ? "Whiteboard" : "AppShare", "  0:00:00", "  0:01:00"}))
            << i;
    }
}

// A whiteboard shown from the start, and an event every minute up to 1:02:00.
void showAWhiteboardForAnHourAndMore(Recording& r) {
    r.allocate(0, 2, Whiteboard);
    r.show(0, 2);
    for (double t = 60; t <= 3720; t += 60) {
        r.other(t);
    }
}

TEST(PresentationIndex, MinuteMarksPastAnHour) {
    Recording r;
    showAWhiteboardForAnHourAndMore(r);
    Built f(r.writer);
    const QStringList lines = f.lines();
    ASSERT_EQ(lines.size(), 1 + 62);
    EXPECT_EQ(lines[1 + 9], "  0:09:00");
    EXPECT_EQ(lines[1 + 59], "  0:59:00");
    EXPECT_EQ(lines[1 + 60], "  1:00:00");
    EXPECT_EQ(lines[1 + 61], "  1:01:00");
}

// One deck section whose slides A, B, C... are shown at the given times, from 10 s on.
RecordingWriter slidesAt(const std::vector<double>& times) {
    Recording r;
    r.allocate(0, 1, Slides);
    r.deck(0, 7, "Deck", {"A", "B", "C", "D"});
    r.slide(0, 1, 7, 0);
    r.show(times[0], 1);
    for (quint16 slide = 1; slide < times.size(); ++slide) {
        r.slide(times[slide], 1, 7, slide);
    }
    r.other(60);
    return r.writer;
}

// The demonstration recording's shared screen and whiteboard each end where the next showing
// begins, so each lists only the minute it lasts into.
TEST(PresentationIndex, TheDemonstrationRecordingListsWhatItShows) {
    Built f(DemoRecording::compose(QByteArray()));
    EXPECT_EQ(f.lines(), (QStringList{"Ombrevia tour", "  Welcome", "  What a recording holds",
                                      "  Drawing on a slide", "AppShare", "  0:00:00", "Whiteboard",
                                      "  0:00:00", "Ombrevia tour", "  Thank you"}));
}

// The line in force at the position is highlighted: from its own time on, its events have been
// dispatched and its slide shows.
TEST(PresentationIndex, HighlightsTheLineInForceAtThePosition) {
    Fixture f(slidesAt({10, 20, 20, 30}));
    ASSERT_EQ(f.lines(), QStringList({"Deck", "  A", "  B", "  C", "  D"}));
    struct Case {
        double position;
        const char* line;
    };
    // At an entry's own time that entry; of two entries at one time, the later.
    const Case cases[] = {{5, "A"},  {10, "A"}, {10.0625, "A"}, {19.9375, "A"},
                          {20, "C"}, {30, "D"}, {29.9375, "C"}, {59, "D"},
                          {25, "C"}, {0, "A"},  {20, "C"},      {1000, "D"}};
    for (const Case& c : cases) {
        f.player.setPosition(c.position);
        EXPECT_EQ(f.selected(), c.line) << c.position;
    }
}

// A seek that lands exactly on a line's time, from the slider's keys or from a click during
// playback followed by a pause, leaves that line highlighted, as its slide is the one shown.
TEST(PresentationIndex, ASeekLandingOnALinesTimeHighlightsThatLine) {
    Fixture f(slidesAt({10, 20, 30}));
    f.index.resize(300, 400);
    f.index.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.index));
    const std::pair<double, const char*> seeks[] = {{20, "B"}, {30, "C"}, {10, "A"}};
    for (const auto& [time, line] : seeks) {
        f.player.goToPosition(time);
        EXPECT_EQ(f.selected(), line) << time;
    }

    f.player.slotPlay();
    QTest::mouseClick(f.index.list()->viewport(), Qt::LeftButton, {},
                      f.index.list()->visualRect(f.at(0, 1)).center());
    ASSERT_EQ(f.player.position(), 20.0);
    f.player.slotPause();
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Paused);
    f.player.setPosition(20.0);
    EXPECT_EQ(f.selected(), "B");
}

TEST(PresentationIndex, ResetForgetsTheHighlightAndKeepsTheSelection) {
    Fixture f(slidesAt({10, 20, 30, 40}));
    f.index.handlePositionChanged(41);
    ASSERT_EQ(f.selected(), "D");
    // Another line is selected, as a click leaves it; the same position does not take the
    // selection back.
    f.index.list()->selectionModel()->setCurrentIndex(f.at(0, 0),
                                                      QItemSelectionModel::ClearAndSelect);
    f.index.handlePositionChanged(41);
    EXPECT_EQ(f.selected(), "A");
    f.index.reset();
    EXPECT_EQ(f.selected(), "A");
    f.index.handlePositionChanged(41);
    EXPECT_EQ(f.selected(), "D");
}

// A report scrolls the list only when it moves the highlight to another line: a user scrolling
// through the list during playback stays where they scrolled, also through a seek back that
// keeps the highlighted line (a seek back resets the views, the list's highlight with them).
TEST(PresentationIndex, ScrollsOnlyWhenTheHighlightedLineChanges) {
    Recording r;
    showAWhiteboardForAnHourAndMore(r);
    Fixture f(r.writer);
    f.index.resize(300, 150);
    f.index.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.index));
    f.player.setPosition(1830.5);
    ASSERT_EQ(f.selected(), "0:30:00");

    struct Step {
        const char* name;
        std::function<void()> move;
        const char* highlighted;
        bool scrolls;
    };
    const Step steps[] = {
        {"a report on the same line", [&] { f.player.setPosition(1831); }, "0:30:00", false},
        {"a seek back on the same line", [&] { f.player.goToPosition(1830.75); }, "0:30:00", false},
        {"a report on the next line", [&] { f.player.setPosition(1900); }, "0:31:00", true},
    };
    QScrollBar* scrollBar = f.index.list()->verticalScrollBar();
    ASSERT_GT(scrollBar->maximum(), 0);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        scrollBar->setValue(0); // the user scrolls to the top, away from the highlighted line
        step.move();
        EXPECT_EQ(f.selected(), step.highlighted);
        EXPECT_EQ(scrollBar->value() != 0, step.scrolls) << scrollBar->value();
    }
}

// The seek reports the clicked line's own time; the click's selection holds through that report
// and the reports of the playback after it.
TEST(PresentationIndex, AClickSeeksAndKeepsItsSelection) {
    Fixture f(slidesAt({10, 20, 30}));
    ASSERT_EQ(f.lines(), QStringList({"Deck", "  A", "  B", "  C"}));
    f.index.resize(300, 400);
    f.index.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.index));
    f.player.goToPosition(40);
    ASSERT_EQ(f.selected(), "C");

    QSignalSpy reports(&f.player, &ArchivePlayer::positionChanged);
    QWidget* viewport = f.index.list()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {},
                      f.index.list()->visualRect(f.at(0, 1)).center());
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().first().toDouble(), 20.0);
    EXPECT_EQ(f.player.position(), 20.0);
    EXPECT_EQ(f.player.playState(), ArchivePlayer::Paused);
    EXPECT_EQ(f.selected(), "B");

    f.player.slotPlay();
    QTRY_VERIFY_WITH_TIMEOUT(f.player.position() > 20.3, 10000);
    EXPECT_EQ(f.selected(), "B");
    f.player.slotPause();

    // A click on the list's empty part, or on no line at all, seeks nothing.
    reports.clear();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, QPoint(5, viewport->height() - 5));
    f.index.handleSingleClick(QModelIndex());
    EXPECT_EQ(reports.size(), 0);
}

// A click the player cannot follow (it cannot seek yet) leaves the highlight at the position.
TEST(PresentationIndex, AClickThatCannotSeekLeavesTheHighlightAtThePosition) {
    Fixture f(slidesAt({10, 20, 30}));
    f.index.resize(300, 400);
    f.index.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.index));
    f.player.goToPosition(25);
    ASSERT_EQ(f.selected(), "B");
    f.player.setPlayState(ArchivePlayer::Initializing);
    QTest::mouseClick(f.index.list()->viewport(), Qt::LeftButton, {},
                      f.index.list()->visualRect(f.at(0, 2)).center());
    EXPECT_EQ(f.player.position(), 25.0);
    EXPECT_EQ(f.selected(), "B");
}

// The highlight shows where the recording is. Keys in the list scroll it, and a press dragged
// to another line is no click: neither moves the highlight, seeks, or folds a section.
TEST(PresentationIndex, KeysAndDragsInTheListLeaveTheHighlightAtThePosition) {
    struct Case {
        const char* name;
        std::function<void(QTreeView*)> act;
        // The vertical scroll position after the action, from the one before, the page step and
        // the maximum.
        std::function<int(int from, int page, int max)> scrolledTo;
    };
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        return [k, modifiers](QTreeView* list) { QTest::keyClick(list, k, modifiers); };
    };
    const auto stays = [](int from, int, int) { return from; };
    const auto drag = [](QTreeView* list) {
        QWidget* viewport = list->viewport();
        const QModelIndex top = list->indexAt(QPoint(5, 5));
        const QPoint from = list->visualRect(list->indexBelow(top)).center();
        const QPoint to = list->visualRect(list->indexBelow(list->indexBelow(top))).center();
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        QMouseEvent move(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton,
                         Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &move);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    };
    const Case cases[] = {
        {"down", key(Qt::Key_Down), [](int from, int, int) { return from + 1; }},
        {"up", key(Qt::Key_Up), [](int from, int, int) { return from - 1; }},
        {"page down", key(Qt::Key_PageDown), [](int from, int page, int) { return from + page; }},
        {"page up", key(Qt::Key_PageUp), [](int from, int page, int) { return from - page; }},
        {"home", key(Qt::Key_Home), [](int, int, int) { return 0; }},
        {"end", key(Qt::Key_End), [](int, int, int max) { return max; }},
        {"control end", key(Qt::Key_End, Qt::ControlModifier),
         [](int, int, int max) { return max; }},
        {"left", key(Qt::Key_Left), stays},
        {"right", key(Qt::Key_Right), stays},
        {"space", key(Qt::Key_Space), stays},
        {"return", key(Qt::Key_Return), stays},
        {"a line's first letter", key(Qt::Key_0), stays},
        {"minus", key(Qt::Key_Minus), stays},
        {"select all", key(Qt::Key_A, Qt::ControlModifier), stays},
        {"a press dragged to the next line", drag, stays},
    };
    Recording r;
    showAWhiteboardForAnHourAndMore(r);
    Fixture f(r.writer);
    f.index.resize(300, 200);
    f.index.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.index));
    f.player.goToPosition(1830.5);
    ASSERT_EQ(f.selected(), "0:30:00");
    QTreeView* list = f.index.list();
    QScrollBar* scrollBar = list->verticalScrollBar();
    // Scrolled to the middle, with room for a page either way.
    const int from = scrollBar->maximum() / 2;
    ASSERT_GT(from, scrollBar->pageStep());
    QSignalSpy reports(&f.player, &ArchivePlayer::positionChanged);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scrollBar->setValue(from);
        c.act(list);
        EXPECT_EQ(f.selected(), "0:30:00");
        EXPECT_EQ(reports.size(), 0);
        EXPECT_TRUE(list->isExpanded(f.at(0)));
        EXPECT_EQ(scrollBar->value(),
                  c.scrolledTo(from, scrollBar->pageStep(), scrollBar->maximum()));
    }
}

// The player above the list in one window, as in the left-hand panel, so that the list is the
// widget that takes the keyboard focus next after the slider.
struct Panel {
    explicit Panel(const RecordingWriter& writer) : f(writer) {
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&f.player);
        layout->addWidget(&f.index);
        window.resize(300, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        slider = f.player.findChild<QSlider*>("m_slider");
    }
    // A key pressed in the window, which goes to the widget with the keyboard focus.
    void press(Qt::Key key) { QTest::keyClick(window.windowHandle(), key); }
    // A click on the slider's handle.
    void clickTheHandle() {
        QTest::mouseClick(slider, Qt::LeftButton, {},
                          SliderGeometry::part(*slider, QStyle::SC_SliderHandle).center());
    }

    QWidget window;
    Fixture f;
    QSlider* slider = nullptr;
};

// Every seek disables the slider while it scans. The keyboard focus stays with the slider, so
// that key after key seeks, and the list's highlight follows each seek; a seek from the list
// leaves the focus in the list.
TEST(PresentationIndex, KeysOnTheSliderSeekOneAfterAnother) {
    Panel p(slidesAt({10, 20, 30}));
    QTreeView* list = p.f.index.list();
    struct Step {
        const char* name;
        std::function<void()> act;
        double position;
        const char* highlighted;
        QWidget* focus;
    };
    const Step steps[] = {
        {"a click on the handle", [&] { p.clickTheHandle(); }, 0, "A", p.slider},
        {"right arrow", [&] { p.press(Qt::Key_Right); }, 1, "A", p.slider},
        {"page up", [&] { p.press(Qt::Key_PageUp); }, 11, "A", p.slider},
        {"page up again", [&] { p.press(Qt::Key_PageUp); }, 21, "B", p.slider},
        {"end", [&] { p.press(Qt::Key_End); }, 60, "C", p.slider},
        {"left arrow", [&] { p.press(Qt::Key_Left); }, 59, "C", p.slider},
        {"home", [&] { p.press(Qt::Key_Home); }, 0, "A", p.slider},
        {"a click on a line",
         [&] {
             QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                               list->visualRect(p.f.at(0, 1)).center());
         },
         20, "B", list},
        {"a key in the list", [&] { p.press(Qt::Key_Right); }, 20, "B", list},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_EQ(p.f.player.position(), step.position);
        EXPECT_EQ(QApplication::focusWidget(), step.focus);
        EXPECT_EQ(p.f.selected(), step.highlighted);
    }
}

// A record that cannot be read is left out, and a record of size 0 is never read as the one
// before it: the record before the empty one is a slide shown on content 2, which a stale read
// would list; the two unavailable records after a content show would make the field reader
// fail on a stale 2-byte record.
TEST(PresentationIndex, SkipsRecordsThatCannotBeRead) {
    Recording r;
    r.allocate(0, 1, Slides);
    r.deck(0, 7, "Deck", {"A", "B"});
    r.slide(0, 1, 7, 0);
    r.show(1, 1);
    r.slide(2, 2, 7, 1);
    r.writer.addEvent(3, EventType::CONTENT_SHOW);
    const unsigned lastAvailable = r.show(4, 1);
    r.slide(5, 1, 7, 1);
    r.show(6, 2);
    MessageLog log;
    Built f(r.writer, lastAvailable + 1);
    EXPECT_EQ(f.lines(), QStringList({"Deck", "  A"}));
    EXPECT_EQ(log.linesStartingWith("WARNING: PresentationIndex: event").size(), 3);
}

// Slide lookups the recording does not back list an empty label that still seeks.
TEST(PresentationIndex, SlidesWithoutTitlesGetEmptyLabels) {
    Recording r;
    r.writer.addEvent(0, EventType::SLIDE_DECK,
                      EventRecordEncoder::slideDeck(7, 3, "Deck", "", {"A"}));
    r.show(1, 1);        // never allocated, no slide shown: slide 0 of the undescribed deck 0
    r.slide(2, 1, 7, 2); // within the deck's count, beyond its one title
    r.slide(3, 1, 7, 9); // beyond the count: the same empty label, dropped as a repeat
    r.slide(4, 1, 9, 0); // an undescribed deck
    r.other(10);
    Built f(r.writer);
    EXPECT_EQ(f.lines(), QStringList({"", "  ", "Deck", "  ", "", "  "}));
    EXPECT_EQ(f.clickedTime(f.at(0, 0)), 1.0);
    EXPECT_EQ(f.clickedTime(f.at(1, 0)), 2.0);
    EXPECT_EQ(f.clickedTime(f.at(2, 0)), 4.0);
    EXPECT_EQ(f.builder.lineAt(3.5), f.model.itemAt(f.at(1, 0)));
}

// Errors of the field reader leave the rebuild; the lines read so far stay usable.
TEST(PresentationIndex, FieldReaderErrorsLeaveTheRebuild) {
    struct Case {
        QByteArray deckRecord;
        const char* message;
    };
    const QByteArray deck = EventRecordEncoder::slideDeck(7, 1, "Deck", "", {"A"});
    const Case cases[] = {
        {EventRecordEncoder::slideDeck(7, 0, "Deck", "", {}),
         "StringList must have at least 1 string"},
        {deck.left(6), "DataBuffer::operator [index] : index out of range."},
    };
    for (const Case& c : cases) {
        Recording r;
        r.allocate(0, 3, Welcome);
        r.show(1, 3);
        r.writer.addEvent(2, EventType::SLIDE_DECK, c.deckRecord);
        FakeArchive archive(r.writer);
        ArchivePlayer player(nullptr, std::make_unique<FakeArchive>());
        PresentationIndex index;
        index.setArchivePlayer(&player);
        try {
            index.archiveLoaded(&archive);
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        ASSERT_EQ(index.model()->rowCount(), 1);
        EXPECT_EQ(index.model()->index(0, 0).data().toString(), "Welcome");
        EXPECT_TRUE(index.list()->isExpanded(index.model()->index(0, 0)));
    }
}

TEST(PresentationIndex, ALoadRebuildsTheListAndAnEmptyIndexLeavesIt) {
    Recording r;
    r.allocate(0, 3, Welcome);
    r.show(1, 3);
    FakeArchive archive(r.writer);
    PresentationIndexModel model;
    PresentationIndexBuilder builder(model);
    builder.addSection("Before");
    builder.build(&archive);
    builder.build(&archive);
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.index(0, 0).data().toString(), "Welcome");

    FakeArchive empty;
    builder.build(&empty);
    EXPECT_EQ(model.rowCount(), 1);
}

// A click's seek pauses the media player, which may wait for its control and run events; the
// list may be destroyed meanwhile, and the click then leaves it alone.
TEST(PresentationIndex, AListDestroyedWhileItsClickSeeksIsLeftAlone) {
    TempDirGuard tmp;
    auto* players = new FakeMediaPlayerFactory;
    ArchivePlayer player(nullptr, std::make_unique<FakeArchive>(slidesAt({10, 20, 30})),
                         std::unique_ptr<MediaPlayerFactory>(players));
    auto* index = new PresentationIndex;
    index->setArchivePlayer(&player);
    player.loadLocal("recording.vrk", nullptr);
    ASSERT_EQ(player.playState(), ArchivePlayer::Playing);
    const QModelIndex line = index->model()->index(1, 0, index->model()->index(0, 0));
    players->silence->onCall = [&index](const QString& call) {
        if (call == "pause()") {
            delete index;
            index = nullptr;
        }
    };
    index->handleSingleClick(line);
    EXPECT_EQ(index, nullptr);
    EXPECT_EQ(player.position(), 20.0);
    players->silence->onCall = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(PresentationIndex, PlayerIsSetOnceBeforeALoad) {
    ArchivePlayer player(nullptr, std::make_unique<FakeArchive>());
    FakeArchive archive;
    EXPECT_DEATH(PresentationIndex().archiveLoaded(&archive), "m_archivePlayer");
    EXPECT_DEATH(
        {
            PresentationIndex index;
            index.setArchivePlayer(&player);
            index.setArchivePlayer(&player);
        },
        "m_archivePlayer == 0");
}

} // namespace
