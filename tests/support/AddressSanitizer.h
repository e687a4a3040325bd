#pragma once

// True in a build with the address sanitizer, whose redzones, quarantine and shadow memory grow
// the process's memory with every allocation: memory figures and limits then say nothing about
// the code's own needs.
constexpr bool builtWithAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
}
