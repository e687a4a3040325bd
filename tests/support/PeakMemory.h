#pragma once

#include "AddressSanitizer.h"

#include <cstdlib>
#include <fstream>
#include <string>

// The process's resident memory now (VmRSS) and at its peak (VmHWM), which a benchmark or a test
// resets before the work it measures.
namespace PeakMemory {

// False under the address sanitizer, whose own bookkeeping grows the resident memory.
inline bool figuresAreMeaningful() {
    return !builtWithAddressSanitizer();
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
