/*
 * Serves column blocks from malloc, asking for at least one byte because malloc(0) may return
 * null.
 */
#include "Columnmemory.h"

#include <cstdlib>
#include <new>

void* TColumnMemory::Allocate(size_t bytes) {
    void* block = std::malloc(bytes > 0 ? bytes : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void TColumnMemory::Release(void* block) {
    std::free(block);
}
