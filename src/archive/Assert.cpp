#include "archive/Assert.h"

#include <QtGlobal>

#include <cstdlib>

void ombreviaAssertionFailed(const char* condition, const char* file, int line) {
    qDebug("Assertion failed: %s, file %s, line %d", condition, file, line);
    std::abort();
}
