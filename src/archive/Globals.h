#pragma once

#include <QString>

// The program's version, shown in the caption and the about box and sent as the user agent.
extern const QString g_versionString;

// The process-wide mode: true for the standalone program, false for the embedded control.
// Set once by main before any window or archive exists.
extern bool g_isStandalone;
