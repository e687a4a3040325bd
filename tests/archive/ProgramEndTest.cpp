#include "archive/ProgramEnd.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// The request ends the loop that runs with its code, and the mark stays after the loop has
// ended, for the waits and boxes that come later, until it is cleared.
TEST(ProgramEnd, ARequestEndsTheRunningLoopAndMarksTheProgramUntilCleared) {
    for (const int code : {0, -1}) {
        SCOPED_TRACE(code);
        ASSERT_FALSE(ProgramEnd::isRequested());
        QTimer::singleShot(0, qApp, [code] { ProgramEnd::request(code); });
        QTimer bound;
        QObject::connect(&bound, &QTimer::timeout, [] { QCoreApplication::exit(7); });
        bound.start(10000);
        EXPECT_EQ(QCoreApplication::exec(), code);
        EXPECT_TRUE(ProgramEnd::isRequested());
        ProgramEnd::clearRequest();
        EXPECT_FALSE(ProgramEnd::isRequested());
    }
}

} // namespace
