// The processors this process may run on: those of its affinity mask, which `taskset`, a container's
// processor set or a job object narrows, rather than every processor the machine has. The readers that
// parse a table side by side scale with them.
#pragma once

#include <algorithm>

// At least 1.
unsigned UsableProcessors();

// Threads for work that scales with the processors (parsing rows, not copying them, is what takes the
// time): one per usable processor, bounded only so that a very large machine does not start hundreds.
inline unsigned ParallelThreads() {
    return std::min(UsableProcessors(), 64u);
}
