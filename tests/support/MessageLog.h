#pragma once

#include <QStringList>
#include <QtGlobal>

// Records the program's diagnostic lines for the life of a test, in order, instead of printing
// them. Only one may exist at a time.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();

    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    const QStringList& lines() const { return m_lines; }
    void clear() { m_lines.clear(); }
    bool contains(const QString& line) const { return m_lines.contains(line); }
    // The lines that begin with prefix.
    QStringList linesStartingWith(const QString& prefix) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
