// The process's resident memory, for the benchmarks that weigh their peak against the data they hold.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

// A field of the kernel's status file ("VmRSS:", "VmHWM:"), in KiB; 0 when it is not there.
inline int64_t StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field)));
    return 0;
}

// Starts the peak ("VmHWM:") again from the memory resident now.
inline void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}
