/*
 * Defines the version string and the process mode, standalone by default.
 */
#include "archive/Globals.h"

const QString g_versionString = QStringLiteral("2.0.22.0");

bool g_isStandalone = true;
