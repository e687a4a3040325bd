#pragma once

// The log line of an image block or picture that fails a check:
// "WARNING: ImageFormat: check failed: <check>", where <check> is the condition that did not hold.
class FailedCheck {
public:
    static void report(const char* check);
    // Reports `check` and gives false, for a check's early return.
    static bool fail(const char* check);
};
