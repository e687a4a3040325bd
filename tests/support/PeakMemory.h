#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// The process's resident memory now (VmRSS) and at its peak (VmHWM), which a benchmark or a test
// resets before the work it measures.
namespace PeakMemory {

// False under the address sanitizer, whose redzones, quarantine and shadow memory grow the
// resident memory with every allocation: figures then say nothing about the code's own needs.
inline bool figuresAreMeaningful() {
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#else
    return true;
#endif
#else
    return true;
#endif
}

// Starts a new peak; false when the kernel does not allow it.
inline bool reset() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

// A field of /proc/self/status in megabytes, or -1 when it cannot be read.
inline double statusMegabytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::strtod(line.c_str() + field.size(), nullptr) / 1024.0;
        }
    }
    return -1.0;
}

// The peak since the last reset in megabytes, or -1 when it cannot be read.
inline double megabytes() {
    return statusMegabytes("VmHWM:");
}

// The resident memory now in megabytes, or -1 when it cannot be read.
inline double currentMegabytes() {
    return statusMegabytes("VmRSS:");
}

} // namespace PeakMemory
