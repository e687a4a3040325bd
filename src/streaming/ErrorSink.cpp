/*
 * Holds the one handler in a function-local static, built on first use, which setHandler swaps and
 * report calls.
 */
#include "streaming/ErrorSink.h"

#include <QCoreApplication>

namespace {

ErrorSink::Handler& installedHandler() {
    static ErrorSink::Handler handler;
    return handler;
}

} // namespace

ErrorSink::Handler ErrorSink::setHandler(Handler handler) {
    return std::exchange(installedHandler(), std::move(handler));
}

void ErrorSink::report(const QString& message) {
    if (installedHandler()) {
        installedHandler()(message);
        return;
    }
    qDebug("ERROR: %s", qPrintable(message));
    // exit only asks the event loops to end, so report still returns to its caller.
    QCoreApplication::exit(-1);
}
