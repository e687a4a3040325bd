#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Records the program's diagnostic lines for the life of a test, in order, instead of printing
// them, from any thread. Only one may exist at a time.
class MessageLog {
public:
    MessageLog();
    ~MessageLog();

    MessageLog(const MessageLog&) = delete;
    MessageLog& operator=(const MessageLog&) = delete;

    QStringList lines() const;
    void clear();
    bool contains(const QString& line) const;
    // The lines that begin with prefix.
    QStringList linesStartingWith(const QString& prefix) const;

private:
    static void handler(QtMsgType type, const QMessageLogContext& context, const QString& text);

    mutable QMutex m_mutex;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};
