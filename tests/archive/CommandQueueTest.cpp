#include "archive/CommandQueue.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <vector>

namespace {

// A command that processes events, as a sound sink does while it is made or destroyed, sees
// neither the commands posted meanwhile nor a tick run inside it: both wait until it returns,
// and the commands then run in their order.
TEST(CommandQueueTest, NothingRunsInsideACommandThatProcessesEvents) {
    QObject context;
    CommandQueue queue(context);
    std::vector<std::string> trace;
    queue.post([&] {
        trace.push_back("first begins");
        queue.post([&] { trace.push_back("second"); });
        queue.post([&] { trace.push_back("third"); });
        QCoreApplication::processEvents();
        const bool ticked = queue.runExclusive([&] { trace.push_back("tick"); });
        trace.push_back(ticked ? "tick ran inside" : "tick skipped");
        trace.push_back("first ends");
    });
    QCoreApplication::sendPostedEvents(&context);
    const std::vector<std::string> expected{"first begins", "tick skipped", "first ends", "second",
                                            "third"};
    EXPECT_EQ(trace, expected);
}

// Commands that arrive while a tick processes events run after the tick, not inside it.
TEST(CommandQueueTest, ATickRunsTheCommandsThatArrivedDuringItAfterIt) {
    QObject context;
    CommandQueue queue(context);
    std::vector<std::string> trace;
    const bool ran = queue.runExclusive([&] {
        queue.post([&] { trace.push_back("command"); });
        QCoreApplication::processEvents();
        trace.push_back("tick ends");
    });
    EXPECT_TRUE(ran);
    const std::vector<std::string> expected{"tick ends", "command"};
    EXPECT_EQ(trace, expected);
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_EQ(trace, expected);
}

// A command run while another processes events waits for it, as a posted one does; one that
// destroys the queue's owner ends the run, and what was still waiting never runs.
TEST(CommandQueueTest, CommandsRunInsideAnotherWaitForItAndDieWithTheQueue) {
    QObject context;
    auto queue = std::make_unique<CommandQueue>(context);
    std::vector<std::string> trace;
    queue->run([&] {
        trace.push_back("outer begins");
        queue->run([&] { trace.push_back("inner"); });
        trace.push_back("outer ends");
    });
    queue->run([&] {
        queue->run([&] { trace.push_back("never runs"); });
        queue.reset();
        trace.push_back("owner gone");
    });
    const std::vector<std::string> expected{"outer begins", "outer ends", "inner", "owner gone"};
    EXPECT_EQ(trace, expected);
}

} // namespace
