/*
 * Checks the condition before the deadline on each pass, sleeping 5 ms between passes, so even a
 * zero timeout checks the condition once.
 */
#include "WaitWithoutEvents.h"

#include <QDeadlineTimer>
#include <QThread>

bool waitWithoutEvents(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}
