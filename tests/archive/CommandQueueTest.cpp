#include "archive/CommandQueue.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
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

// A queue destroyed before the call it posted is delivered is left alone by that call: the
// context outlives it. AddressSanitizer sees the first case touch the queue after its scope; in
// the second a new queue, of another context, takes the old one's place, and the old call must
// not run the new queue's command, which waits for its own context's call.
TEST(CommandQueueTest, ACallPostedByAQueueDestroyedMeanwhileTouchesNoQueue) {
    QObject context;
    std::vector<std::string> trace;
    {
        CommandQueue queue(context);
        queue.post([&] { trace.push_back("never runs"); });
    }
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_TRUE(trace.empty());

    QObject otherContext;
    std::optional<CommandQueue> queue(std::in_place, context);
    queue->post([&] { trace.push_back("never runs"); });
    queue.reset();
    queue.emplace(otherContext);
    queue->post([&] { trace.push_back("other context's command"); });
    QCoreApplication::sendPostedEvents(&context);
    EXPECT_TRUE(trace.empty());
    QCoreApplication::sendPostedEvents(&otherContext);
    const std::vector<std::string> expected{"other context's command"};
    EXPECT_EQ(trace, expected);
}

// A command that throws passes the exception to its caller and leaves the queue able to run:
// later commands and ticks run, and so do the commands that were waiting behind it.
TEST(CommandQueueTest, ACommandThatThrowsLeavesTheQueueRunningLaterCommands) {
    QObject context;
    CommandQueue queue(context);
    std::vector<std::string> trace;
    EXPECT_THROW(queue.run([&] {
        queue.run([&] { trace.push_back("waiting behind the throw"); });
        throw std::runtime_error("failed");
    }),
                 std::runtime_error);
    EXPECT_TRUE(queue.runExclusive([&] { trace.push_back("tick"); }));
    queue.run([&] { trace.push_back("later command"); });
    const std::vector<std::string> expected{"tick", "waiting behind the throw", "later command"};
    EXPECT_EQ(trace, expected);
}

} // namespace
