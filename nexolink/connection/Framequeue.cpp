#include "Framequeue.h"

TFrameQueue::~TFrameQueue() {
    ClearList();
}

size_t TFrameQueue::Append(TSharedFrame* frame) {
    bool wake;
    size_t queued;
    {
        std::lock_guard guard(lock_);
        frames_.push_back(frame);
        queuedBytes_ += frame->WireSize();
        queued = queuedBytes_;
        // One wake-up per sleep: the appends that follow before the consumer runs need none.
        wake = consumerWaiting_;
        consumerWaiting_ = false;
    }
    // Only a consumer that really sleeps costs a system call; it is woken outside the lock, so that it
    // does not wake straight into a held lock.
    if (wake)
        arrived_.notify_one();
    return queued;
}

bool TFrameQueue::AwaitFrame(std::unique_lock<std::mutex>& lock) {
    while (frames_.empty() && !completed_) {
        consumerWaiting_ = true;
        arrived_.wait(lock);
    }
    consumerWaiting_ = false;
    return completed_;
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

int TFrameQueue::ExtractSome(std::vector<TSharedFrame*>& frames, size_t most) {
    frames.clear();
    std::unique_lock lock(lock_);
    if (AwaitFrame(lock))
        return Completed;
    size_t taken = 0;
    do {
        taken += frames_.front()->WireSize();
        frames.push_back(PopFront());
    } while (!frames_.empty() && taken + frames_.front()->WireSize() <= most);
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
