/*
 * Tasks pass through one queue, guarded by FMutex, from Post to the threads looping in Work.
 * RunAll posts every piece but the first, runs that one itself and waits on a counter for the
 * rest. On destruction FStopping is set, and a worker leaves only once the queue is empty.
 */
#include "Workpool.h"

#include "Processors.h"

#include <algorithm>

TWorkPool& TWorkPool::Instance() {
    // Decoding a pass scales with the processors the process may use: a worker for each beside the
    // interface thread.
    static TWorkPool pool(int(ParallelThreads()) - 1);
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

void TWorkPool::Post(std::function<void()> task) {
    // When ParallelThreads() is 1 the shared pool has no workers; a queued task would never run
    // and RunAll would wait forever.
    if (FThreads.empty()) {
        task();
        return;
    }
    {
        std::lock_guard<std::mutex> lock(FMutex);
        FTasks.push_back(std::move(task));
    }
    FWake.notify_one();
}

void TWorkPool::RunAll(const std::vector<std::function<void()>>& pieces) {
    if (pieces.empty())
        return;
    std::mutex mutex;
    std::condition_variable done;
    size_t left = pieces.size() - 1;
    for (size_t k = 1; k < pieces.size(); ++k)
        Post([&, k] {
            pieces[k]();
            std::lock_guard<std::mutex> lock(mutex);
            // Notified under the lock because mutex and done live in RunAll's frame, which may end
            // once left is zero.
            if (--left == 0)
                done.notify_all();
        });
    pieces[0]();
    std::unique_lock<std::mutex> lock(mutex);
    done.wait(lock, [&] { return left == 0; });
}

void TWorkPool::Work() {
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
        FWake.wait(lock, [this] { return FStopping || !FTasks.empty(); });
        if (FTasks.empty())
            return;
        std::function<void()> task = std::move(FTasks.front());
        FTasks.pop_front();
        lock.unlock();
        task();
        lock.lock();
    }
}
