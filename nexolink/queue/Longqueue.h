// TLongQueue: the blocking FIFO of variable-length byte records between the library's threads.
//
// An element is one malloc'd block: a 32-bit little-endian length L, then L payload bytes. Records are
// queued packed (gathered in a pending block of up to `capacity` bytes that becomes one element) or
// direct (one element each). The consumer owns a taken element and releases it with free().
#pragma once

#include "Autoevent.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class TLongQueue {
public:
    enum { Done = 0, Failed = 1, Empty = 1, Completed = 4 };

    explicit TLongQueue(int capacity);
    ~TLongQueue();
    TLongQueue(const TLongQueue&) = delete;
    TLongQueue& operator=(const TLongQueue&) = delete;

    // 0 queued; 1 out of memory (the record is dropped, nothing else changes). The common case, a record
    // that fits behind the pending bytes, is inline: the host's recorder packs millions of records a second.
    int AddWithBlocking(const void* data, int length);
    int AddWithoutBlocking(const void* data, int length);
    // Waits for the next element: 0 taken; 4 completed (*element = nullptr).
    int Extract(void** element);
    // Does not wait: 0 taken; 1 empty; 4 completion requested (*element = nullptr in both).
    int ExtractPrepared(void** element);
    // Patch and read the newest record; the caller keeps the ranges within that record. False, touching
    // nothing, once that record was a direct element that has left the queue.
    bool UpdateLastElement(int offset, const void* source, int sourceLength, void* copy, int copyLength);
    bool GetLastElement(void* copy, int copyLength);
    // The bytes of the elements in the list (length fields included), the pending block not counted.
    size_t QueuedBytes() const { return queuedBytes_.load(); }
    void InstantlyCompletion();
    // Hands over the pending block and lets the consumer drain; 1 out of memory.
    int DeferredCompletion();
    void ClearList();
    // Releases what is queued and closes the events; the owner destroys the object next.
    void Close();

private:
    // The packed add of a record that does not fit behind the pending bytes (or a negative length): hands
    // the block over first, or grows the storage for a record longer than it. Pending lock held.
    int AddBeyondBlock(const void* data, int length);
    // Copies a record that fits into the pending block behind the pending bytes. Pending lock held.
    void Pack(const void* data, int length);
    // Moves the pending block into the list as one element; false if out of memory. Pending lock held.
    bool HandOverPending();
    // Appends the element (if any) to the list, taking the list lock; `completing` also requests deferred
    // completion in the same step.
    // `direct` makes the element the newest record's home.
    void Append(void* element, bool completing = false, bool direct = false);
    // Takes the first element out of a list that has one; list lock held.
    void* PopFirst();
    // The last-element pointer, cleared if its direct element has left; both locks held.
    unsigned char* LastRecord();
    // Takes the first element if there is one; list lock taken inside. Drained: the list is empty and
    // deferred completion was requested.
    enum class TTake { Taken, Nothing, Drained };
    TTake TakeFirst(void** element, bool registerWaiter);
    // Watches the list for a short while before the consumer goes to sleep on the events.
    bool SpinForElement() const;
    void ReleaseElements();

    // Two locks, so that the consumer taking elements never stops a producer packing records: the
    // pending lock guards the pending block, its length and the last-element pointer; the list lock
    // guards the element list. An operation that needs both takes the pending lock first.
    alignas(64) std::mutex listLock_;
    std::deque<void*> elements_;
    // The list's length and whether the consumer sleeps on the data event, both changed under the list
    // lock and read without it: a producer signals only a consumer that is really waiting, which saves a
    // system call per block while the consumer keeps up. They live apart from the pending block, which
    // every add writes, so that a watching consumer does not slow the producers down.
    alignas(64) std::atomic<size_t> queuedCount_{0};
    std::atomic<size_t> queuedBytes_{0}; // changed under the list lock
    // The direct element the last-element pointer points into, and whether it has left the list since
    // (taken by the consumer or released); under the list lock.
    void* lastDirect_ = nullptr;
    bool lastDirectGone_ = false;
    std::atomic<bool> consumerWaiting_{false};
    std::atomic<bool> deferredCompletion_{false};
    std::atomic<bool> instantCompletion_{false};
    std::unique_ptr<TAutoEvent> dataEvent_;
    std::unique_ptr<TAutoEvent> completionEvent_;
    alignas(64) std::mutex pendingLock_;
    int pendingLength_ = 0;
    int capacity_;
    // At least 5000 bytes; grows for capacities or packed records beyond that.
    std::vector<unsigned char> pending_;
    unsigned char* lastElement_; // null once its direct element has left the queue
    bool lastIsDirect_ = false;  // the pointer is into a direct element; under the pending lock
};

inline void TLongQueue::Pack(const void* data, int length) {
    lastElement_ = pending_.data() + pendingLength_;
    lastIsDirect_ = false;
    if (length > 0)
        std::memcpy(lastElement_, data, static_cast<size_t>(length));
    pendingLength_ += length;
}

inline int TLongQueue::AddWithBlocking(const void* data, int length) {
    std::lock_guard guard(pendingLock_);
    // Within the capacity is within the storage too, which is never smaller.
    if (length >= 0 && int64_t{pendingLength_} + length <= capacity_) [[likely]] {
        Pack(data, length);
        return Done;
    }
    return AddBeyondBlock(data, length);
}
