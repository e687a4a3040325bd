/*
 * Checks that ViewManager broadcasts resetAll and archiveLoaded to each live View once, in
 * ascending order of the View subobject's address. The broadcasts also reach two views that the
 * test never registers itself. LoggingView records every call in a shared log and can delete a
 * view from inside its own reset. That lets the tests check that a view destroyed during a
 * broadcast is skipped, while the rest are still called. The last test checks that Qt's
 * meta-object cast finds the View base of a widget.
 */
#include "viewer/ViewManager.h"
#include "viewer/View.h"

#include "FakeArchive.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

// One call a view received, compared by both pointers so the log can be matched against an
// expected list.
struct Call {
    View* view;
    Archive* archive; // null for a reset
    bool operator==(const Call& other) const {
        return view == other.view && archive == other.archive;
    }
};

// A widget View that logs what it receives and can run an action from inside its reset.
class LoggingView : public QWidget, public View {
    Q_OBJECT
    Q_INTERFACES(View)

public:
    explicit LoggingView(std::vector<Call>& log) : m_log(log) {}

    void reset() override {
        m_log.push_back({this, nullptr});
        // A copy, since the action may destroy this view and with it onReset.
        const std::function<void()> action = onReset;
        if (action) {
            action();
        }
    }
    void archiveLoaded(Archive* archive) override { m_log.push_back({this, archive}); }

    std::function<void()> onReset;

private:
    std::vector<Call>& m_log;
};

// Ascending address order, the order in which the broadcasts are expected to reach the views.
std::vector<View*> inPointerOrder(std::vector<View*> views) {
    std::sort(views.begin(), views.end());
    return views;
}

std::vector<View*> viewsOf(const std::vector<Call>& log) {
    std::vector<View*> views;
    for (const Call& call : log) {
        views.push_back(call.view);
    }
    return views;
}

TEST(ViewManager, EveryLiveViewReceivesEachBroadcastOnceInPointerOrder) {
    std::vector<Call> log;
    auto first = std::make_unique<LoggingView>(log);
    auto second = std::make_unique<LoggingView>(log);
    auto third = std::make_unique<LoggingView>(log);
    // Only the second view is registered here, yet all three are expected in the log below.
    ViewManager::instance()->registerView(second.get());
    const std::vector<View*> all = inPointerOrder({first.get(), second.get(), third.get()});

    ViewManager::instance()->resetAll();
    EXPECT_EQ(viewsOf(log), all);

    log.clear();
    FakeArchive archive;
    ViewManager::instance()->archiveLoaded(&archive);
    ASSERT_EQ(log.size(), 3u);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(log[i], (Call{all[i], &archive}));
    }

    log.clear();
    // The address is kept before the view is destroyed, so it can still be unregistered once the
    // object is gone.
    View* const gone = second.get();
    second.reset();
    ViewManager::instance()->unregisterView(gone);
    ViewManager::instance()->resetAll();
    EXPECT_EQ(viewsOf(log), inPointerOrder({first.get(), third.get()}));
}

TEST(ViewManager, ViewDestroyedByAnotherDuringABroadcastIsNotCalled) {
    // Which view (by pointer order) deletes which from inside its reset.
    struct Case {
        int deleter;
        int victim;
    };
    // An earlier view deletes a later one, a later one deletes an earlier one, a view deletes
    // itself, and a view deletes its neighbour.
    for (const Case& c : {Case{0, 2}, Case{2, 0}, Case{1, 1}, Case{0, 1}}) {
        SCOPED_TRACE(testing::Message() << c.deleter << " deletes " << c.victim);
        std::vector<Call> log;
        std::vector<LoggingView*> views;
        for (int i = 0; i < 3; ++i) {
            views.push_back(new LoggingView(log));
        }
        // Compares the View subobjects' addresses rather than the LoggingView ones, since View is
        // the second base and the broadcasts order by View pointers.
        std::sort(views.begin(), views.end(),
                  [](LoggingView* a, LoggingView* b) { return std::less<View*>()(a, b); });
        const std::vector<View*> addresses(views.begin(), views.end());
        LoggingView* const victim = views[c.victim];
        // The slot is nulled so the cleanup loop below does not delete the victim a second time;
        // deleting a null pointer does nothing.
        views[c.deleter]->onReset = [&views, victim, index = c.victim] {
            delete victim;
            views[index] = nullptr;
        };

        ViewManager::instance()->resetAll();

        // A view destroyed before its turn is skipped; every other view is called once.
        std::vector<View*> expected;
        for (int i = 0; i < 3; ++i) {
            // The victim is logged only if its turn came at or before the deleter's. For example,
            // {1, 1} still logs view 1, because reset logs before running the action.
            if (i != c.victim || c.victim <= c.deleter) {
                expected.push_back(addresses[i]);
            }
        }
        EXPECT_EQ(viewsOf(log), expected);

        for (LoggingView* view : views) {
            delete view;
        }
    }
}

TEST(View, MetaObjectCastFindsTheViewPart) {
    std::vector<Call> log;
    LoggingView view(log);
    QWidget* const widget = &view;
    EXPECT_EQ(qobject_cast<View*>(widget), static_cast<View*>(&view));
    // qt_metacast yields the View subobject's address, which need not be the widget's own address.
    EXPECT_EQ(widget->qt_metacast("View"), static_cast<void*>(static_cast<View*>(&view)));
    QWidget plain;
    EXPECT_EQ(qobject_cast<View*>(&plain), nullptr);
}

} // namespace

#include "ViewManagerTest.moc"
