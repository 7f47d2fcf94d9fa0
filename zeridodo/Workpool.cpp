#include "Workpool.h"

#include <algorithm>

TWorkPool& TWorkPool::Instance() {
    // As many helpers as a pass has series to move beside the caller's own; more would only wait.
    static TWorkPool pool(int(std::min(std::max(std::thread::hardware_concurrency(), 1u), 3u)) - 1);
    return pool;
}

TWorkPool::TWorkPool(int threads) {
    for (int k = 0; k < threads; ++k)
        FThreads.emplace_back([this] { Work(); });
}

TWorkPool::~TWorkPool() {
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FStopping = true;
    }
    FWake.notify_all();
    for (std::thread& thread : FThreads)
        thread.join();
}

void TWorkPool::RunAll(const std::vector<std::function<void()>>& pieces) {
    std::unique_lock<std::mutex> lock(FMutex);
    FPieces = &pieces;
    FNext = 0;
    FWake.notify_all();
    while (TakeAndRun(lock)) {
    }
    FDone.wait(lock, [this] { return FRunning == 0; });
    FPieces = nullptr;
}

// Runs the next piece with the lock released; false when none is left to take.
bool TWorkPool::TakeAndRun(std::unique_lock<std::mutex>& lock) {
    if (!FPieces || FNext >= FPieces->size())
        return false;
    const std::function<void()>& piece = (*FPieces)[FNext++];
    ++FRunning;
    lock.unlock();
    piece();
    lock.lock();
    if (--FRunning == 0 && (!FPieces || FNext >= FPieces->size()))
        FDone.notify_all();
    return true;
}

void TWorkPool::Work() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || (FPieces && FNext < FPieces->size()); });
        if (FStopping)
            return;
        TakeAndRun(lock);
    }
}
