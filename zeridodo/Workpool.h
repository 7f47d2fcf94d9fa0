// Worker threads made once per process for the viewer's work that splits into independent pieces: the
// decoding of a pass's blocks ahead of the chart, and the move of each series' points that makes room for
// a pass. A pass hands its pieces over instead of starting and ending threads of its own each time.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class TWorkPool {
public:
    // The process's pool, its threads started on first use.
    static TWorkPool& Instance();

    explicit TWorkPool(int threads);
    ~TWorkPool(); // runs the tasks still waiting, then ends the threads
    TWorkPool(const TWorkPool&) = delete;
    TWorkPool& operator=(const TWorkPool&) = delete;

    int Threads() const { return int(FThreads.size()); }
    // Runs the task on a worker, in the order posted; on the caller's thread when the pool has none. The
    // task must not throw; whoever posts it waits for it before what it uses goes away.
    void Post(std::function<void()> task);
    // Runs every piece, the caller's thread taking one, and returns when all have ended.
    void RunAll(const std::vector<std::function<void()>>& pieces);

private:
    void Work();

    std::mutex FMutex;
    std::condition_variable FWake;
    std::deque<std::function<void()>> FTasks;
    bool FStopping = false;
    std::vector<std::thread> FThreads;
};
