/*
 * Keeps the end-requested mark in one static flag, and ends the process with std::_Exit after
 * flushing output.
 */
#include "archive/ProgramEnd.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
// Defined when GCC or Clang reports an AddressSanitizer build.
#define OMBREVIA_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBREVIA_CHECKS_LEAKS 1
#endif
#endif

#ifdef OMBREVIA_CHECKS_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

bool ProgramEnd::s_requested = false;

void ProgramEnd::request(int returnCode) {
    s_requested = true;
    QCoreApplication::exit(returnCode);
}

bool ProgramEnd::isRequested() {
    return s_requested;
}

void ProgramEnd::clearRequest() {
    s_requested = false;
}

void ProgramEnd::exitProcess(int code) {
    // std::_Exit does not flush stdio buffers, so all open output streams are flushed first.
    std::fflush(nullptr);
#ifdef OMBREVIA_CHECKS_LEAKS
    // The leak check a sanitizer build runs at the normal exit.
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}
