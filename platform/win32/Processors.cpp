/*
 * Counts the processors that the process's affinity mask allows, so a mask of binary 1011 gives 3;
 * without a usable mask it takes the standard library's count, raised to at least 1.
 */
#include "Processors.h"

#include <algorithm>
#include <bitset>
#include <thread>
#include <windows.h>

unsigned UsableProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0)
        return unsigned(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    return std::max(std::thread::hardware_concurrency(), 1u);
}
