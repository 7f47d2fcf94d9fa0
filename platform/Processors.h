// The processors this process may run on: those of its affinity mask, which `taskset`, a container's
// processor set or a job object narrows, rather than every processor the machine has. The readers that
// parse a table side by side scale with them.
#pragma once

// At least 1.
unsigned UsableProcessors();
