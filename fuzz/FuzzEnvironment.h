#pragma once

#include <string>

// What every fuzz target sets up once, before its first input: an offscreen Qt application,
// a message handler that drops the program's log lines (each rejected input logs warnings, which
// would flood the terminal and slow the run; OMBREVIA_FUZZ_LOG=1 keeps them), and a temporary
// directory of its own, removed at exit, for the files the program creates.
class FuzzEnvironment {
public:
    static void initialize(int* argc, char*** argv);
    // The same with a QApplication, for a target that makes widgets.
    static void initializeWithWidgets(int* argc, char*** argv);
    static const std::string& temporaryDirectory();
};

// Fails the run: a target's own check found that the program broke a promise about its output.
#define FUZZ_CHECK(condition)                                                                      \
    ((condition) ? static_cast<void>(0) : fuzzCheckFailed(#condition, __FILE__, __LINE__))

[[noreturn]] void fuzzCheckFailed(const char* condition, const char* file, int line);
