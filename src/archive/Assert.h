#pragma once

// Checks an invariant of the program's own logic, in every build. Never used on data that comes
// from a recording or a servlet: such data gets a check and a "WARNING: " line instead.
#define OMBREVIA_ASSERT(condition)                                                                 \
    ((condition) ? static_cast<void>(0) : ombreviaAssertionFailed(#condition, __FILE__, __LINE__))

[[noreturn]] void ombreviaAssertionFailed(const char* condition, const char* file, int line);

// Marks a place the program's own logic never reaches, saying why; prints the reason, file and
// line and aborts, in every build.
#define OMBREVIA_UNREACHABLE(why) ombreviaUnreachable(why, __FILE__, __LINE__)

[[noreturn]] void ombreviaUnreachable(const char* why, const char* file, int line);
