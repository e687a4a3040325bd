/*
 * Both handlers print the failing condition or reason, with its file and line, through qDebug and
 * then abort the process.
 */
#include "archive/Assert.h"

#include <QtGlobal>

#include <cstdlib>

void ombreviaAssertionFailed(const char* condition, const char* file, int line) {
    qDebug("Assertion failed: %s, file %s, line %d", condition, file, line);
    std::abort();
}

void ombreviaUnreachable(const char* why, const char* file, int line) {
    qDebug("Unreachable code reached: %s, file %s, line %d", why, file, line);
    std::abort();
}
