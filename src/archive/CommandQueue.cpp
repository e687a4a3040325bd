#include "archive/CommandQueue.h"

#include <QMutex>
#include <QMutexLocker>
#include <QScopedValueRollback>

#include <deque>

// Shared with the frame that runs the commands, so that a command that destroys the queue's
// owner leaves that frame something valid to look at; the calls the queue posts hold it weakly,
// so that one delivered after the queue is gone finds nothing to run.
struct CommandQueue::State {
    QMutex mutex;
    std::deque<std::function<void()>> waiting;
    bool running = false;
    bool closed = false;

    std::function<void()> takeNext() {
        const QMutexLocker locker(&mutex);
        if (closed || waiting.empty()) {
            return {};
        }
        std::function<void()> command = std::move(waiting.front());
        waiting.pop_front();
        return command;
    }

    void add(std::function<void()> command) {
        const QMutexLocker locker(&mutex);
        waiting.push_back(std::move(command));
    }
};

CommandQueue::CommandQueue(QObject& context)
    : m_context(context), m_state(std::make_shared<State>()) {}

CommandQueue::~CommandQueue() {
    const QMutexLocker locker(&m_state->mutex);
    m_state->closed = true;
    m_state->waiting.clear();
}

void CommandQueue::post(std::function<void()> command) {
    m_state->add(std::move(command));
    QMetaObject::invokeMethod(
        &m_context,
        [weakState = std::weak_ptr<State>(m_state)] {
            if (const std::shared_ptr<State> state = weakState.lock()) {
                runExclusive(state, [] {});
            }
        },
        Qt::QueuedConnection);
}

void CommandQueue::run(std::function<void()> command) {
    if (m_state->running) {
        m_state->add(std::move(command));
        return;
    }
    runWithWaiting(m_state, command);
}

bool CommandQueue::runExclusive(const std::function<void()>& step) {
    return runExclusive(m_state, step);
}

bool CommandQueue::runExclusive(const std::shared_ptr<State>& state,
                                const std::function<void()>& step) {
    if (state->running) {
        return false;
    }
    runWithWaiting(state, step);
    return true;
}

void CommandQueue::runWithWaiting(const std::shared_ptr<State>& state,
                                  const std::function<void()>& first) {
    const std::shared_ptr<State> keep = state;
    // Cleared also when a command throws, so that the queue does not stay running for ever.
    const QScopedValueRollback<bool> running(keep->running, true);
    first();
    while (const std::function<void()> command = keep->takeNext()) {
        command();
    }
}
