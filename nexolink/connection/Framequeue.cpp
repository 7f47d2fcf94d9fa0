#include "Framequeue.h"

TFrameQueue::~TFrameQueue() {
    ClearList();
}

size_t TFrameQueue::Append(TSharedFrame* frame) {
    size_t queued;
    // Only a consumer that really sleeps costs a system call; it is woken outside the lock, so that it
    // does not wake straight into a held lock.
    if (AppendQuietly(frame, queued))
        arrived_.notify_one();
    return queued;
}

bool TFrameQueue::AppendQuietly(TSharedFrame* frame, size_t& queued) {
    std::lock_guard guard(lock_);
    frames_.push_back(frame);
    queuedBytes_ += frame->WireSize();
    queued = queuedBytes_;
    // One wake-up per sleep: the appends that follow before the consumer runs need none.
    const bool wake = sleeping_ && !promised_;
    promised_ = promised_ || wake;
    return wake;
}

void TFrameQueue::WakeAll(TQueues queues) {
    if (queues.empty())
        return;
    // The first half goes to the first queue's consumer, the second half to the other.
    const size_t half = (queues.size() + 1) / 2;
    queues[0]->Wake(queues.subspan(1, half - 1));
    if (half < queues.size())
        queues[half]->Wake(queues.subspan(half + 1));
}

void TFrameQueue::Wake(TQueues next) {
    {
        std::lock_guard guard(lock_);
        if (sleeping_) {
            wakeNext_.insert(wakeNext_.end(), next.begin(), next.end());
            next = {};
        }
    }
    arrived_.notify_one();
    // A consumer that woke by itself meanwhile (a completion, or a spurious wake-up) passes nothing on.
    WakeAll(next);
}

bool TFrameQueue::AwaitFrame(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        while (frames_.empty() && !completed_ && wakeNext_.empty()) {
            sleeping_ = true;
            arrived_.wait(lock);
        }
        sleeping_ = false;
        promised_ = false;
        if (wakeNext_.empty())
            return completed_;
        // The others are woken before this consumer gets to its own frames.
        waking_.swap(wakeNext_);
        lock.unlock();
        WakeAll(waking_);
        waking_.clear();
        lock.lock();
    }
}

TSharedFrame* TFrameQueue::PopFront() {
    TSharedFrame* frame = frames_.front();
    frames_.pop_front();
    queuedBytes_ -= frame->WireSize();
    return frame;
}

int TFrameQueue::Extract(TSharedFrame** frame) {
    std::unique_lock lock(lock_);
    if (AwaitFrame(lock)) {
        *frame = nullptr;
        return Completed;
    }
    *frame = PopFront();
    return Done;
}

void TFrameQueue::InstantlyCompletion() {
    {
        std::lock_guard guard(lock_);
        completed_ = true;
    }
    arrived_.notify_all();
}

void TFrameQueue::ClearList() {
    std::deque<TSharedFrame*> released;
    {
        std::lock_guard guard(lock_);
        released.swap(frames_);
        queuedBytes_ = 0;
    }
    for (TSharedFrame* frame : released)
        frame->Release();
}

size_t TFrameQueue::QueuedBytes() const {
    std::lock_guard guard(lock_);
    return queuedBytes_;
}
