/*
 * Defines the category with info as its lowest enabled level, and switches its debug level through
 * a filter rule, which applyEnvironment turns on when the environment variable asks.
 */
#include "archive/DiagnosticLog.h"

Q_LOGGING_CATEGORY(lcOmbrevia, "ombrevia", QtInfoMsg)

void DiagnosticLog::applyEnvironment() {
    const QByteArray value = qgetenv("OMBREVIA_DEBUG");
    if (!value.isEmpty() && value != "0") {
        setDebugEnabled(true);
    }
}

void DiagnosticLog::setDebugEnabled(bool enabled) {
    QLoggingCategory::setFilterRules(enabled ? QStringLiteral("ombrevia.debug=true")
                                             : QStringLiteral("ombrevia.debug=false"));
}
