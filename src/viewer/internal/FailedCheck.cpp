/*
 * Logs failed image checks through qDebug, and fail pairs the report with false.
 */
#include "viewer/internal/FailedCheck.h"

#include <QtDebug>

void FailedCheck::report(const char* check) {
    qDebug("WARNING: ImageFormat: check failed: %s", check);
}

bool FailedCheck::fail(const char* check) {
    report(check);
    return false;
}
