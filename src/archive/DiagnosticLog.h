#pragma once

#include <QLoggingCategory>

// The category of the program's debug lines, "ombrevia". Its debug level is off unless asked
// for, and a line that is off costs no formatting: OMBREVIA_DEBUG=1 in the environment turns it
// on, and QT_LOGGING_RULES (say "ombrevia.debug=true") has the last word. WARNING lines are
// written outside it and stay on.
Q_DECLARE_LOGGING_CATEGORY(lcOmbrevia)

class DiagnosticLog {
public:
    // Turns the debug lines on when OMBREVIA_DEBUG is set to anything but "0".
    static void applyEnvironment();
    static void setDebugEnabled(bool enabled);
};
