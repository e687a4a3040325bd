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

QStringList MessageLog::linesStartingWith(const QString& prefix) const {
    QStringList found;
    for (const QString& line : m_lines) {
        if (line.startsWith(prefix)) {
            found << line;
        }
    }
    return found;
}

void MessageLog::handler(QtMsgType, const QMessageLogContext&, const QString& text) {
    if (g_current) {
        g_current->m_lines << text;
    }
}
