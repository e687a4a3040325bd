#pragma once

#include <QObject>

#include <functional>
#include <memory>

// Runs an object's commands one after another on its thread, never one inside another. A call
// that processes events (a sound sink made or destroyed, a media player waiting for its control)
// lets events run in the middle of a command; a command that arrives meanwhile waits here and
// runs once the running one has returned, in the order given, against the state it left.
// Commands still waiting when the queue is destroyed never run, and a command may destroy the
// queue's owner. A command that throws passes the exception on to whoever ran it (a posted one:
// the event loop's notify); the queue stays usable, and the commands that were waiting behind it
// run after the next command or tick.
//
// The order given holds among posted commands, and among commands run; a queue that mixes the
// two keeps no order between them: a command run while none runs goes ahead of posted commands
// whose calls have not been delivered yet.
class CommandQueue {
public:
    // The commands run on context's thread. The context may outlive the queue: a call posted by
    // a queue destroyed since does nothing.
    explicit CommandQueue(QObject& context);
    ~CommandQueue();
    CommandQueue(const CommandQueue&) = delete;
    CommandQueue& operator=(const CommandQueue&) = delete;

    // Any thread: queues the command to run from context's event loop.
    void post(std::function<void()> command);
    // On context's thread: runs the command now, or after the running one when one runs.
    void run(std::function<void()> command);
    // On context's thread: runs step now unless a command runs; then it does nothing and
    // returns false. For work that recurs anyway, such as a timer's.
    bool runExclusive(const std::function<void()>& step);

private:
    struct State;
    static bool runExclusive(const std::shared_ptr<State>& state,
                             const std::function<void()>& step);
    static void runWithWaiting(const std::shared_ptr<State>& state,
                               const std::function<void()>& first);

    QObject& m_context;
    std::shared_ptr<State> m_state;
};
