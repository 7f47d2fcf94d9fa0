// Memory the process has freed handed back to the system. The C library keeps what is freed for the
// next allocation, in the pool of the thread that allocated it; blocks that worker threads filled and
// freed then stay resident beside the data the interface thread keeps, until a worker allocates again.
#pragma once

#if defined(__GLIBC__)
#include <malloc.h>
#endif

class TFreedMemory {
public:
    // Returns the whole free pages of every thread's pool to the system; the memory in use is untouched.
    static void Return() {
#if defined(__GLIBC__)
        malloc_trim(0);
#endif
    }
};
