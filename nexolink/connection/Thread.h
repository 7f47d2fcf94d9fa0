// TThread: a worker thread of the library that its owner starts, asks to stop, waits for and lets go of.
//
// The object must be owned by a std::shared_ptr before Start(). A thread that did not end within its
// owner's wait keeps its object (and what the object holds) alive by itself until it ends, so that
// nothing it still uses is freed under it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class TThread : public std::enable_shared_from_this<TThread> {
public:
    TThread() = default;
    virtual ~TThread();
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Runs Execute on a new thread, one priority step above normal.
    void Start();
    // Sets the stop flag; Execute reads it.
    void Terminate() { terminated_.store(true); }
    bool Terminated() const { return terminated_.load(); }
    // True if the thread has ended or ends within timeoutMs. whileWaiting, if given, runs between short
    // waits (the main thread serves synchronised calls with it).
    bool WaitFor(int timeoutMs, const std::function<void()>& whileWaiting = {});
    // The owner lets go: an ended thread is joined; one still running goes on by itself.
    void Release();

protected:
    virtual void Execute() = 0;

private:
    void Run();

    std::thread thread_;
    std::mutex startLock_; // held while thread_ is assigned, which the thread itself may read
    std::atomic<bool> terminated_{false};
    std::mutex endLock_;
    std::condition_variable endSignal_;
    bool ended_ = false;
};
