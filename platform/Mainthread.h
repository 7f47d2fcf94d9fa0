// The host's main thread (the process's initial thread) and the dispatch of work to it: a thread hands a
// method to the main thread and waits until the main thread, in CheckSynchronize, has run it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

// True on the process's initial thread.
bool IsMainThread();

class TMainThread {
public:
    using TCode = void (*)(void* self);

    // Runs code(self) on the main thread and waits for it; on the main thread itself it runs at once.
    // An exception of the method is raised again in the waiting thread.
    static void Synchronize(TCode code, void* self) {
        if (IsMainThread()) {
            code(self);
            return;
        }
        TCall call{code, self, false, nullptr};
        TState& state = State();
        std::unique_lock lock(state.mutex);
        state.calls.push_back(&call);
        state.queued.notify_all();
        state.finished.wait(lock, [&] { return call.done; });
        if (call.error)
            std::rethrow_exception(call.error);
    }

    // Runs every queued method on the calling thread, waiting up to timeoutMs for the first (negative:
    // forever); returns how many ran.
    static int CheckSynchronize(int timeoutMs) {
        TState& state = State();
        std::unique_lock lock(state.mutex);
        auto anyQueued = [&] { return !state.calls.empty(); };
        if (timeoutMs < 0)
            state.queued.wait(lock, anyQueued);
        else
            state.queued.wait_for(lock, std::chrono::milliseconds(timeoutMs), anyQueued);
        std::deque<TCall*> calls;
        calls.swap(state.calls);
        lock.unlock();
        for (TCall* call : calls) {
            try {
                call->code(call->self);
            } catch (...) {
                call->error = std::current_exception();
            }
            std::lock_guard done(state.mutex);
            call->done = true;
            state.finished.notify_all();
        }
        return static_cast<int>(calls.size());
    }

private:
    struct TCall {
        TCode code;
        void* self;
        bool done = false;
        std::exception_ptr error;
    };
    struct TState {
        std::mutex mutex;
        std::condition_variable queued;
        std::condition_variable finished;
        std::deque<TCall*> calls;
    };
    static TState& State() {
        static TState state;
        return state;
    }
};
