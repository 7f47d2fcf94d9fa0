// Worker threads made once per process for the chart's work that splits into independent pieces (moving
// each series' points to make room for a pass): a pass hands its pieces over and waits for them, instead
// of starting and ending threads of its own each time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkPool {
public:
    // The process's pool, its threads started on first use.
    static TWorkPool& Instance();

    explicit TWorkPool(int threads);
    ~TWorkPool();
    TWorkPool(const TWorkPool&) = delete;
    TWorkPool& operator=(const TWorkPool&) = delete;

    // Runs every piece, the caller's thread taking its share, and returns when all have ended. The pieces
    // must not throw.
    void RunAll(const std::vector<std::function<void()>>& pieces);

private:
    void Work();
    bool TakeAndRun(std::unique_lock<std::mutex>& lock);

    std::mutex FMutex;
    std::condition_variable FWake;
    std::condition_variable FDone;
    const std::vector<std::function<void()>>* FPieces = nullptr;
    size_t FNext = 0;    // next piece to take
    size_t FRunning = 0; // pieces taken and not yet ended
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
