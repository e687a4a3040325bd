#include "player/DefaultProgressCallback.h"

#include "EventLoopWait.h"
#include "FakeArchive.h"

#include "archive/NestedEventPass.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

// An archive that counts the cancellations it is told of.
class CountingArchive : public FakeArchive {
public:
    void setCancelled(bool cancelled) override {
        cancellations += cancelled ? 1 : 0;
        FakeArchive::setCancelled(cancelled);
    }
    int cancellations = 0;
};

QString labelText(DefaultProgressCallback& callback) {
    return callback.dialog()->labelText();
}

// The dialog's delay timer shows it when it runs out, whatever hid it in between.
bool aShowTimerRuns(DefaultProgressCallback& callback) {
    for (QTimer* timer : callback.dialog()->findChildren<QTimer*>()) {
        if (timer->isActive()) {
            return true;
        }
    }
    return false;
}

} // namespace

TEST(DefaultProgressCallback, StaysHiddenUntilTheFirstReportAndNeverPopsUpOnItsOwn) {
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    EXPECT_EQ(callback.objectName(), "m_callBack");
    EXPECT_FALSE(callback.isVisible());
    EXPECT_FALSE(callback.dialog()->isVisible());
    EXPECT_TRUE(callback.dialog()->isModal());
    // The dialog would show itself when its delay timer ran out; none may be running.
    for (QTimer* timer : callback.dialog()->findChildren<QTimer*>()) {
        EXPECT_FALSE(timer->isActive());
    }

    callback.setTitle("Loading recording...");
    callback.progress(100, 10, "Decompressing recording...");
    EXPECT_TRUE(callback.dialog()->isVisible());
    EXPECT_EQ(callback.dialog()->windowTitle(), "Loading recording...");
    EXPECT_EQ(labelText(callback), "Decompressing recording...");
    EXPECT_EQ(callback.dialog()->value(), 10);
    EXPECT_FALSE(callback.isVisible());
}

TEST(DefaultProgressCallback, AnEmptyLabelKeepsTheTextAndDonePastTheTotalFillsTheBar) {
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    callback.progress(100, 10, "Reading index...");
    callback.progress(100, 40, "");
    EXPECT_EQ(labelText(callback), "Reading index...");
    EXPECT_EQ(callback.dialog()->value(), 40);

    // Past the total the bar is full (the dialog then resets it), never frozen at 40.
    callback.progress(100, 130, "");
    EXPECT_NE(callback.dialog()->value(), 40);
    EXPECT_TRUE(callback.dialog()->isVisible());
}

// The index is reported once per event: the bar takes a value only when it can show the step,
// and always lands on the exact value at the start, at a new total and at the end.
TEST(DefaultProgressCallback, FollowsSingleStepsWithinAThousandthOfTheTotal) {
    struct Case {
        int total;
        int maxUpdates;
    };
    for (const Case& c : {Case{100, 100}, Case{1000, 1000}, Case{250000, 1001}}) {
        SCOPED_TRACE(c.total);
        QWidget window;
        DefaultProgressCallback callback(&window, "m_callBack");
        int updates = 0;
        QObject::connect(callback.dialog()->findChild<QProgressBar*>(), &QProgressBar::valueChanged,
                         [&updates] { ++updates; });
        callback.progress(c.total, 0, "Reading index entries...");
        EXPECT_EQ(callback.dialog()->value(), 0);
        for (int done = 1; done < c.total; ++done) {
            callback.progress(c.total, done, "");
            ASSERT_LE(std::abs(done - callback.dialog()->value()) * 1000LL, c.total) << done;
        }
        EXPECT_LE(updates, c.maxUpdates);
        if (c.total <= 1000) {
            EXPECT_EQ(callback.dialog()->value(), c.total - 1);
        }
        callback.progress(c.total, c.total, "");
        EXPECT_TRUE(callback.dialog()->isVisible());

        // A new total shows its first report exactly, however small the step.
        callback.progress(7, 3, "Extracting event data...");
        EXPECT_EQ(callback.dialog()->maximum(), 7);
        EXPECT_EQ(callback.dialog()->value(), 3);
    }
}

TEST(DefaultProgressCallback, HideThenAReportShowsTheDialogAgain) {
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    callback.progress(10, 1, "One");
    callback.hide();
    EXPECT_FALSE(callback.dialog()->isVisible());
    callback.progress(10, 2, "Two");
    EXPECT_TRUE(callback.dialog()->isVisible());
    EXPECT_EQ(labelText(callback), "Two");
}

// However the load's reports ended, hiding the callback leaves nothing that would show the
// dialog again later: a failure right after the first report of a step, an empty last step, a
// full bar, a step half done, a cancelled load.
TEST(DefaultProgressCallback, HiddenAfterAnyLastReportNoShowTimerIsLeftRunning) {
    struct Report {
        int total;
        int done;
        const char* label;
    };
    struct Case {
        const char* name;
        std::vector<Report> reports;
        bool cancelled;
    };
    const Case cases[] = {
        {"failed at the start", {{4096, 0, "Decompressing..."}}, false},
        {"failed reading the index", {{4096, 14, "Decompressing..."}, {3, 0, "Reading..."}}, false},
        {"empty media step", {{10, 0, "Extracting event data..."}, {0, 0, "Extracting..."}}, false},
        {"full bar", {{100, 0, "Decompressing..."}, {100, 100, ""}}, false},
        {"half done", {{100, 0, "Decompressing..."}, {100, 50, ""}}, false},
        {"cancelled", {{100, 0, "Decompressing..."}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget window;
        DefaultProgressCallback callback(&window, "m_callBack");
        CountingArchive archive;
        callback.m_archive = &archive;
        for (const Report& report : c.reports) {
            callback.progress(report.total, report.done, report.label);
        }
        if (c.cancelled) {
            emit callback.dialog()->canceled();
        }
        callback.hide();
        EXPECT_FALSE(callback.dialog()->isVisible());
        EXPECT_FALSE(aShowTimerRuns(callback));

        // The next load's first report shows the dialog at once, as the first load's did.
        callback.m_cancelled = false;
        callback.progress(100, 0, "Decompressing...");
        EXPECT_TRUE(callback.dialog()->isVisible());
        EXPECT_EQ(labelText(callback), "Decompressing...");
    }
}

TEST(DefaultProgressCallback, ACancelStopsTheLoadOnceAndLaterReportsChangeNothing) {
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    CountingArchive archive;
    callback.m_archive = &archive;
    callback.progress(100, 10, "Extracting media...");

    emit callback.dialog()->canceled();
    EXPECT_TRUE(callback.m_cancelled);
    EXPECT_EQ(archive.cancellations, 1);
    EXPECT_TRUE(archive.isCancelled());
    EXPECT_FALSE(callback.dialog()->isVisible());

    callback.progress(100, 50, "Later");
    EXPECT_FALSE(callback.dialog()->isVisible());
    EXPECT_EQ(labelText(callback), "Extracting media...");

    callback.handleAppClosing();
    EXPECT_EQ(archive.cancellations, 1);
}

TEST(DefaultProgressCallback, QuittingCancelsARunningLoad) {
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    CountingArchive archive;
    callback.m_archive = &archive;
    callback.handleAppClosing();
    EXPECT_TRUE(callback.m_cancelled);
    EXPECT_EQ(archive.cancellations, 1);
    callback.progress(10, 1, "Reading index...");
    EXPECT_FALSE(callback.dialog()->isVisible());
}

// A report runs events while the load that made it is under way, also inside the dialog's own
// value change once the dialog shows. A window given up meanwhile (as a container gives up a
// closed control) takes the callback with it only after the report has returned.
TEST(DefaultProgressCallback, AWindowGivenUpDuringAReportGoesOnlyAfterIt) {
    for (const int reportsBefore : {0, 1}) {
        auto* window = new QWidget;
        auto* callback = new DefaultProgressCallback(window, "m_callBack");
        const QPointer<QWidget> watched(window);
        for (int i = 0; i < reportsBefore; ++i) {
            callback->progress(100, 10, "Reading index...");
        }
        QMetaObject::invokeMethod(
            qApp, [window] { NestedEventPass::deleteLater(window); }, Qt::QueuedConnection);
        callback->progress(100, 50, "Reading index...");
        EXPECT_FALSE(watched.isNull()) << reportsBefore;
        EXPECT_TRUE(waitUntil([&] { return watched.isNull(); }, 10000)) << reportsBefore;
    }
}

namespace {

// Counts the events of a pass that reached it.
class EventCounter : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) {
            return QObject::event(event);
        }
        ++received;
        return true;
    }
    int received = 0;
};

} // namespace

// A step reported once per event runs a pass of events at its start, its end and a new label,
// and between them only once kPassInterval (10 ms) has gone by on the clock; a report that
// passes nothing leaves the pending event where it is. The total is large enough that the steps
// between do not move the bar: a shown modal dialog runs a pass of its own when it does.
TEST(DefaultProgressCallback, RunsAPassOfEventsAtAStepsEdgesAndAtMostEveryTenMilliseconds) {
    constexpr int kTotal = 1000000;
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    qint64 now = 1000;
    callback.setClock([&now] { return now; });
    EventCounter counter;
    const auto deliveredBy = [&](int total, int done, const char* label) {
        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        const int before = counter.received;
        callback.progress(total, done, label);
        const bool delivered = counter.received > before;
        QCoreApplication::sendPostedEvents(&counter, QEvent::User);
        return delivered;
    };
    const struct {
        qint64 advance;
        int done;
        const char* label;
        bool pass;
    } reports[] = {
        {0, 0, "Reading index...", true},
        {0, 1, "Reading index...", false},
        {9, 2, "", false},
        {1, 3, "", true},
        {5, 4, "Reading index...", false},
        {0, 5, "Extracting event data...", true},
        {0, 6, "", false},
        {0, kTotal, "", true},
    };
    for (const auto& report : reports) {
        SCOPED_TRACE(report.done);
        now += report.advance;
        EXPECT_EQ(deliveredBy(kTotal, report.done, report.label), report.pass);
    }
    EXPECT_EQ(labelText(callback), "Extracting event data...");
}

// Between the spaced passes, a report that moves the bar of a shown modal dialog runs no pass of
// events either (the dialog's own setValue would).
TEST(DefaultProgressCallback, ABarStepRunsNoPassOfEventsOfItsOwn) {
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    callback.setClock([] { return qint64{1000}; });
    callback.progress(100, 0, "Reading index...");
    QMetaObject::invokeMethod(callback.dialog(), "forceShow");
    EventCounter counter;
    for (int done = 1; done < 10; ++done) {
        QCoreApplication::postEvent(&counter, new QEvent(QEvent::User));
        callback.progress(100, done, "");
        EXPECT_EQ(callback.dialog()->value(), done);
        EXPECT_EQ(counter.received, 0) << done;
        QCoreApplication::sendPostedEvents(&counter, QEvent::User);
        counter.received = 0;
    }
}

namespace {

// Counts the paint events a widget receives.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++painted;
        }
        return QObject::eventFilter(watched, event);
    }
    int painted = 0;
};

} // namespace

// The bar of a shown dialog would repaint itself at every value it shows; reported once per
// event, that is thousands of paintings a second. It is painted in the passes of events only:
// values taken between two passes paint nothing, and the next pass paints the last of them.
TEST(DefaultProgressCallback, TheBarIsPaintedInThePassesOfEventsOnly) {
    QWidget window;
    DefaultProgressCallback callback(&window, "m_callBack");
    qint64 now = 1000;
    callback.setClock([&now] { return now; });
    callback.progress(100, 0, "Reading index...");
    QMetaObject::invokeMethod(callback.dialog(), "forceShow");
    auto* bar = callback.dialog()->findChild<QProgressBar*>();
    ASSERT_TRUE(waitUntil([&] { return bar->isVisible(); }, 10000));
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar->installEventFilter(&counter);
    for (int done = 1; done < 10; ++done) {
        callback.progress(100, done, "");
    }
    EXPECT_EQ(callback.dialog()->value(), 9);
    EXPECT_EQ(counter.painted, 0) << "painted between passes";
    now += 10;
    callback.progress(100, 10, "");
    EXPECT_GE(counter.painted, 1) << "not painted in the pass";
}
