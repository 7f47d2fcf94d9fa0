/*
 * Gives large column blocks 2 MiB alignment and a huge-page hint, and small ones plain malloc;
 * both kinds go back through free.
 */
#include "Columnmemory.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace {

constexpr size_t LargePage = 2u << 20;

} // namespace

void* TColumnMemory::Allocate(size_t bytes) {
    void* block = nullptr;
    if (bytes >= 2 * LargePage) {
        // aligned_alloc wants a multiple of the alignment: 5 MiB becomes 6 MiB.
        const size_t rounded = (bytes + LargePage - 1) / LargePage * LargePage;
        block = std::aligned_alloc(LargePage, rounded);
        if (block)
            madvise(block, rounded, MADV_HUGEPAGE); // a hint: refused, the block works as it is
    } else {
        // malloc(0) may return null, which would pass for a failure.
        block = std::malloc(bytes > 0 ? bytes : 1);
    }
    if (!block)
        throw std::bad_alloc();
    return block;
}

void TColumnMemory::Release(void* block) {
    std::free(block);
}
