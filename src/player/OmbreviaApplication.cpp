/*
 * Routes errors from two sources into recordError: exceptions escaping an event's delivery, caught
 * in notify, and messages from the streaming layer's ErrorSink, whose handler stays installed for
 * the object's lifetime.
 */
#include "player/OmbreviaApplication.h"

#include "archive/DiagnosticLog.h"
#include "archive/ProgramEnd.h"
#include "streaming/ErrorSink.h"

#include <stdexcept>

OmbreviaApplication::OmbreviaApplication(int& argc, char** argv) : QApplication(argc, argv) {
    DiagnosticLog::applyEnvironment();
    ErrorSink::setHandler([this](const QString& message) { recordError(message); });
}

OmbreviaApplication::~OmbreviaApplication() {
    ErrorSink::setHandler({});
}

bool OmbreviaApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::runtime_error& error) {
        recordError(QString::fromLocal8Bit(error.what()));
    } catch (...) {
        recordError(QStringLiteral("Unknown error"));
    }
    // A delivery that threw reports the event as not handled.
    return false;
}

void OmbreviaApplication::recordError(const QString& message) {
    if (!m_hasError) {
        m_hasError = true;
        m_errorMessage = message;
    }
    // Every error, not only the first, requests the program's end.
    ProgramEnd::request(-1);
}

void OmbreviaApplication::clearError() {
    m_hasError = false;
    m_errorMessage.clear();
}
