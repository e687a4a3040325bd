/*
 * Captures Qt messages: the constructor points a global at this log and installs handler() in
 * place of the previous handler, which the destructor puts back; handler() appends each message
 * text under the mutex.
 */
#include "MessageLog.h"

namespace {

MessageLog* g_current = nullptr;

} // namespace

MessageLog::MessageLog() {
    g_current = this;
    m_previous = qInstallMessageHandler(&MessageLog::handler);
}

MessageLog::~MessageLog() {
    qInstallMessageHandler(m_previous);
    g_current = nullptr;
}

QStringList MessageLog::lines() const {
    const QMutexLocker locker(&m_mutex);
    return m_lines;
}

void MessageLog::clear() {
    const QMutexLocker locker(&m_mutex);
    m_lines.clear();
}

bool MessageLog::contains(const QString& line) const {
    const QMutexLocker locker(&m_mutex);
    return m_lines.contains(line);
}

QStringList MessageLog::linesStartingWith(const QString& prefix) const {
    QStringList found;
    // Filters a copy taken by lines(), so the lock is not held while matching.
    for (const QString& line : lines()) {
        if (line.startsWith(prefix)) {
            found << line;
        }
    }
    return found;
}

void MessageLog::handler(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (g_current) {
        const QMutexLocker locker(&g_current->m_mutex);
        g_current->m_lines << text;
    }
}
