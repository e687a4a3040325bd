/*
 * Puts its own handler into ErrorSink for its lifetime, keeping each message, and restores the
 * handler it replaced when destroyed. Nested captures must end in the reverse order they began.
 */
#pragma once

#include "streaming/ErrorSink.h"

#include "EventLoopWait.h"

#include <QStringList>

// Collects what reaches the ErrorSink during a test instead of ending the event loop.
class ErrorCapture {
public:
    ErrorCapture()
        : m_previous(ErrorSink::setHandler(
              [this](const QString& message) { m_messages.append(message); })) {}
    ~ErrorCapture() { ErrorSink::setHandler(m_previous); }

    // Copying is barred because the installed handler captures this, which a copy would not own.
    ErrorCapture(const ErrorCapture&) = delete;
    ErrorCapture& operator=(const ErrorCapture&) = delete;

    const QStringList& messages() const { return m_messages; }
    QString first() const { return m_messages.value(0); }
    bool waitForError(int timeoutMs = 10000) const {
        return waitUntil([this] { return !m_messages.isEmpty(); }, timeoutMs);
    }

private:
    QStringList m_messages;
    ErrorSink::Handler m_previous;
};
