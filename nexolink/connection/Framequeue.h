// TFrameQueue: the FIFO of data frames between the connection layer's threads: the producers append
// shared frames, one consumer takes them out in order and writes (or delivers) them.
//
// The consumer sleeps on a condition variable while the queue is empty and is woken by the append that
// ends the wait, so a frame reaches it after one wake-up, without a spin that must succeed and without a
// time-out to notice what it missed.
//
// A producer that hands one frame to many queues (the server's fan-out) appends quietly and wakes the
// sleeping consumers together afterwards, as a tree: it wakes two of them itself, and each woken consumer
// wakes up to two of the rest before it takes its frames. One thread waking dozens in turn would spend
// most of its time in the scheduler, and be preempted by the threads it wakes.
#pragma once

#include "Sharedframe.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

class TFrameQueue {
public:
    enum { Done = 0, Completed = 4 };
    using TQueues = std::span<const std::shared_ptr<TFrameQueue>>;

    TFrameQueue() = default;
    ~TFrameQueue(); // releases what is queued
    TFrameQueue(const TFrameQueue&) = delete;
    TFrameQueue& operator=(const TFrameQueue&) = delete;

    // Takes over one hold of the frame from the caller; returns the wire bytes queued now.
    size_t Append(TSharedFrame* frame);
    // As Append, but leaves a sleeping consumer asleep: true if nobody else will wake it, and the caller
    // must then pass the queue to WakeAll. `queued` is the wire bytes queued now.
    bool AppendQuietly(TSharedFrame* frame, size_t& queued);
    // Wakes the consumers that AppendQuietly left asleep, spread as a tree over the woken threads.
    static void WakeAll(TQueues queues);
    // Waits for the next frame: 0 taken (the caller holds it now); 4 completed (*frame = nullptr), at once
    // after instant completion whatever is still queued.
    int Extract(TSharedFrame** frame);
    // Ends the consumer's waits; queued frames are no longer handed out.
    void InstantlyCompletion();
    // Releases every queued frame.
    void ClearList();
    // The wire bytes of the queued frames.
    size_t QueuedBytes() const;

private:
    // Wakes this queue's consumer and gives it `next` to wake in turn; a consumer that is awake already
    // leaves them to the caller.
    void Wake(TQueues next);
    // Waits until a frame is queued or the queue is completed, waking the queues handed to this consumer
    // on its way (without the lock); true if completed. Lock held.
    bool AwaitFrame(std::unique_lock<std::mutex>& lock);
    TSharedFrame* PopFront();

    mutable std::mutex lock_;
    std::condition_variable arrived_;
    std::deque<TSharedFrame*> frames_;
    size_t queuedBytes_ = 0;
    bool sleeping_ = false; // the consumer is inside its wait
    bool promised_ = false; // a producer has woken it, or will: later appends need not
    bool completed_ = false;
    // The queues this consumer wakes when it wakes; the consumer's alone while it waits for a frame.
    std::vector<std::shared_ptr<TFrameQueue>> wakeNext_;
    std::vector<std::shared_ptr<TFrameQueue>> waking_;
};
