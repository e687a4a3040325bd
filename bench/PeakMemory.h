#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

// The process's peak resident memory (VmHWM), which a benchmark resets before the work it
// measures.
namespace PeakMemory {

// Starts a new peak; false when the kernel does not allow it.
inline bool reset() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return clearRefs.good();
}

// The peak since the last reset in megabytes, or -1 when it cannot be read.
inline double megabytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return -1.0;
}

} // namespace PeakMemory
