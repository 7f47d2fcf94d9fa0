// TFrameQueue: the FIFO of data frames between the connection layer's threads: the producers append
// shared frames, one consumer takes them out in order and writes (or delivers) them.
//
// The consumer sleeps on a condition variable while the queue is empty and is woken by the append that
// ends the wait, so a frame reaches it after one wake-up, without a spin that must succeed and without a
// time-out to notice what it missed.
#pragma once

#include "Sharedframe.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

class TFrameQueue {
public:
    enum { Done = 0, Completed = 4 };

    TFrameQueue() = default;
    ~TFrameQueue(); // releases what is queued
    TFrameQueue(const TFrameQueue&) = delete;
    TFrameQueue& operator=(const TFrameQueue&) = delete;

    // Takes over one hold of the frame from the caller; returns the wire bytes queued now.
    size_t Append(TSharedFrame* frame);
    // Waits for the next frame: 0 taken (the caller holds it now); 4 completed (*frame = nullptr), at once
    // after instant completion whatever is still queued.
    int Extract(TSharedFrame** frame);
    // As Extract, and takes the frames queued behind the first as well while their wire bytes and those
    // taken before stay within `most` (the first is taken whatever its size): 0 `frames` holds them in
    // queue order (the caller holds each); 4 completed, `frames` empty.
    int ExtractSome(std::vector<TSharedFrame*>& frames, size_t most);
    // Ends the consumer's waits; queued frames are no longer handed out.
    void InstantlyCompletion();
    // Releases every queued frame.
    void ClearList();
    // The wire bytes of the queued frames.
    size_t QueuedBytes() const;

private:
    // Waits until a frame is queued or the queue is completed; true if completed. Lock held.
    bool AwaitFrame(std::unique_lock<std::mutex>& lock);
    TSharedFrame* PopFront();

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<TSharedFrame*> frames_;
    size_t queuedBytes_ = 0;
    bool consumerWaiting_ = false; // asleep and not yet woken by an append
    bool completed_ = false;
};
