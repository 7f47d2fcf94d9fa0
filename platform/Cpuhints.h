// Hints to the processor that change no result, only how long the code waits: a spinning thread yields
// to its sibling, memory about to be read is fetched into the cache ahead of time.
#pragma once

#include <cstdint>

class TCpuHints {
public:
    // Bytes the processor fetches into its cache at a time.
    static constexpr int64_t CacheLine = 64;

    // Tells the processor that this thread is waiting in a loop, so that it yields to its sibling thread.
    static void Pause() {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    // Starts fetching the cache line that holds `address`, to be read (or written) soon.
    static void Prefetch(const void* address) {
        __builtin_prefetch(address);
    }
    static void PrefetchForWrite(const void* address) {
        __builtin_prefetch(address, 1);
    }
};
