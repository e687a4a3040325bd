#include "archive/NestedEventPass.h"

#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Runs the handler from the event loop, as a click's slot runs, and then the loop until done()
// holds.
bool runAsHandler(const std::function<void()>& handler, const std::function<bool()>& done) {
    bool handled = false;
    QTimer::singleShot(0, qApp, [&] {
        handler();
        handled = true;
    });
    return waitUntil([&] { return handled && done(); }, 10000);
}

// Opens `depth` passes one inside the other; the innermost gives the object up from an event it
// runs, as a window closed during a wait is released. Notes after each pass whether the object
// still lives.
void givenUpInNestedPasses(int depth, QObject* object, std::vector<bool>& aliveAfterPass) {
    const QPointer<QObject> watched(object);
    const NestedEventPass pass;
    if (depth == 1) {
        QMetaObject::invokeMethod(
            qApp, [object] { NestedEventPass::deleteLater(object); }, Qt::QueuedConnection);
    } else {
        givenUpInNestedPasses(depth - 1, object, aliveAfterPass);
    }
    QCoreApplication::processEvents();
    aliveAfterPass.push_back(!watched.isNull());
}

// Qt deletes an object given up inside a pass as soon as the pass is back at its own level;
// here it lives until the frame that opened the outermost pass has returned, also through a
// later pass in that frame, and is then deleted from the event loop.
TEST(NestedEventPass, AnObjectGivenUpDuringAPassOutlivesTheFramesThatRanThePass) {
    for (const int depth : {1, 2, 3}) {
        const QPointer<QObject> object = new QObject;
        std::vector<bool> aliveAfterPass;
        bool aliveInALaterPass = false;
        bool running = true;
        EXPECT_TRUE(runAsHandler(
            [&] {
                givenUpInNestedPasses(depth, object, aliveAfterPass);
                running = NestedEventPass::isRunning();
                const NestedEventPass later;
                QCoreApplication::processEvents();
                aliveInALaterPass = !object.isNull();
            },
            [&] { return object.isNull(); }))
            << depth;
        EXPECT_EQ(aliveAfterPass, std::vector<bool>(static_cast<std::size_t>(depth), true))
            << depth;
        EXPECT_FALSE(running) << depth;
        EXPECT_TRUE(aliveInALaterPass) << depth;
        EXPECT_FALSE(NestedEventPass::isRunning());
    }
}

TEST(NestedEventPass, OutsideAPassAnObjectIsDeletedFromTheEventLoop) {
    const QPointer<QObject> object = new QObject;
    NestedEventPass::deleteLater(object);
    EXPECT_FALSE(object.isNull());
    EXPECT_TRUE(waitUntil([&] { return object.isNull(); }, 10000));
}

// An object held back and then destroyed by its owner is simply no longer there to delete.
TEST(NestedEventPass, AnObjectHeldBackAndDestroyedMeanwhileIsLeftAlone) {
    auto* object = new QObject;
    {
        const NestedEventPass pass;
        NestedEventPass::deleteLater(object);
        delete object;
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(NestedEventPass::isRunning());
}

} // namespace
