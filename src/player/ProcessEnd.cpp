#include "player/ProcessEnd.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define OMBREVIA_CHECKS_LEAKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OMBREVIA_CHECKS_LEAKS 1
#endif
#endif

#ifdef OMBREVIA_CHECKS_LEAKS
#include <sanitizer/lsan_interface.h>
#endif

void ProcessEnd::exit(int code) {
    std::fflush(nullptr);
#ifdef OMBREVIA_CHECKS_LEAKS
    // The leak check a sanitizer build runs at the normal exit.
    __lsan_do_leak_check();
#endif
    std::_Exit(code);
}
