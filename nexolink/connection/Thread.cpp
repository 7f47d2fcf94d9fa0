#include "Thread.h"

#include "Tracesink.h"

#include "Threadprio.h"

#include <chrono>

TThread::~TThread() {
    // Release() was not called: wait for the thread, unless this is the thread itself letting go.
    if (thread_.joinable()) {
        if (thread_.get_id() == std::this_thread::get_id())
            thread_.detach();
        else
            thread_.join();
    }
}

void TThread::Start() {
    std::lock_guard started(startLock_);
    thread_ = std::thread([self = shared_from_this()] { self->Run(); });
}

void TThread::Run() {
    { std::lock_guard started(startLock_); }
    RaiseThreadPriority();
    try {
        Execute();
    } catch (...) {
        // No exception leaves a thread of the library: it would end the host's process.
        TraceSinkWrite("TThread::Execute: Необработанная ошибка, поток завершен");
    }
    std::lock_guard guard(endLock_);
    ended_ = true;
    endSignal_.notify_all();
}

bool TThread::WaitFor(int timeoutMs, const std::function<void()>& whileWaiting) {
    if (thread_.get_id() == std::this_thread::get_id())
        return false; // a thread cannot end while it waits for itself
    using Clock = std::chrono::steady_clock;
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock lock(endLock_);
    if (!whileWaiting)
        return endSignal_.wait_until(lock, deadline, [this] { return ended_; });
    while (!ended_ && Clock::now() < deadline) {
        lock.unlock();
        whileWaiting();
        lock.lock();
        endSignal_.wait_for(lock, std::chrono::milliseconds(5), [this] { return ended_; });
    }
    return ended_;
}

void TThread::Release() {
    if (!thread_.joinable())
        return;
    bool ended;
    {
        std::lock_guard guard(endLock_);
        ended = ended_;
    }
    if (ended)
        thread_.join();
    else
        thread_.detach();
}
