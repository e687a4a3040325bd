#include "archive/DiagnosticLog.h"

#include "MessageLog.h"

#include <gtest/gtest.h>

namespace {

int formatted = 0;

const char* countedArgument() {
    ++formatted;
    return "argument";
}

// Restores the tests' debug lines and the environment variable after each case.
class DiagnosticLogTest : public testing::Test {
protected:
    void TearDown() override {
        qunsetenv("OMBREVIA_DEBUG");
        DiagnosticLog::setDebugEnabled(true);
    }
};

} // namespace

// Off, a debug line is neither written nor formatted; OMBREVIA_DEBUG turns it on unless it is
// empty or "0"; lines outside the category stay on.
TEST_F(DiagnosticLogTest, DebugLinesAreOffUntilTheEnvironmentAsksForThem) {
    const struct {
        const char* value;
        bool on;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        DiagnosticLog::setDebugEnabled(false);
        if (c.value == nullptr) {
            qunsetenv("OMBREVIA_DEBUG");
        } else {
            qputenv("OMBREVIA_DEBUG", c.value);
        }
        DiagnosticLog::applyEnvironment();
        MessageLog log;
        formatted = 0;
        qCDebug(lcOmbrevia, "debug line %s", countedArgument());
        qDebug("WARNING: a warning line");
        EXPECT_EQ(log.contains("debug line argument"), c.on);
        EXPECT_EQ(formatted, c.on ? 1 : 0);
        EXPECT_TRUE(log.contains("WARNING: a warning line"));
    }
}
