// Memory for the columns of a channel: one block per column, as large as the table has rows.
#pragma once

#include <cstddef>

class TColumnMemory {
public:
    // A block of `bytes` bytes, not zeroed; std::bad_alloc when there is none. A large block is laid out
    // so that the system can back it with large pages: filling a column of millions of rows then takes
    // one page fault per 2 MiB rather than per 4 KiB, which is most of the time of a pass that fills
    // several columns side by side.
    static void* Allocate(size_t bytes);
    static void Release(void* block);
};
