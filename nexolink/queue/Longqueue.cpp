#include "Longqueue.h"

#include "Cpuhints.h"
#include "Others.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

namespace {

// The pending storage holds at least this much, whatever the capacity.
constexpr int MinimumPendingStorage = 5000;
constexpr int ExtractWaitMs = 300;
// Long enough to catch the next block of a busy producer, short enough not to matter to an idle one.
constexpr auto ConsumerSpin = std::chrono::microseconds(50);

// One malloc'd element: the 32-bit length, then the payload.
void* NewElement(const void* payload, int length) {
    auto* element = static_cast<unsigned char*>(std::malloc(sizeof(int32_t) + static_cast<size_t>(length)));
    if (!element)
        return nullptr;
    const int32_t lengthField = length;
    std::memcpy(element, &lengthField, sizeof lengthField);
    if (length > 0)
        std::memcpy(element + sizeof lengthField, payload, static_cast<size_t>(length));
    return element;
}

// The bytes an element occupies: its length field and its payload.
size_t ElementBytes(const void* element) {
    int32_t length;
    std::memcpy(&length, element, sizeof length);
    return sizeof length + static_cast<size_t>(length);
}

} // namespace

TLongQueue::TLongQueue(int capacity)
    : capacity_(capacity), pending_(static_cast<size_t>(std::max(capacity, MinimumPendingStorage)), 0) {
    lastElement_ = pending_.data();
    dataEvent_ = SozdEvent("EstDannye", this);
    completionEvent_ = SozdEvent("EstClear", this);
}

TLongQueue::~TLongQueue() {
    ReleaseElements();
}

void TLongQueue::Append(void* element, bool completing, bool direct) {
    std::lock_guard guard(listLock_);
    if (element) {
        elements_.push_back(element);
        queuedBytes_.store(queuedBytes_.load() + ElementBytes(element));
    }
    if (direct) {
        lastDirect_ = element;
        lastDirectGone_ = false;
    }
    queuedCount_.store(elements_.size());
    if (completing)
        deferredCompletion_.store(true);
    // A consumer asleep on an empty list learns of the new element, or of the end, at once.
    if (consumerWaiting_.load())
        dataEvent_->Set();
}

bool TLongQueue::HandOverPending() {
    void* element = NewElement(pending_.data(), pendingLength_);
    if (!element)
        return false;
    Append(element);
    pendingLength_ = 0;
    return true;
}

int TLongQueue::AddBeyondBlock(const void* data, int length) {
    if (length < 0)
        return Failed;
    if (int64_t{pendingLength_} + length > capacity_ && !HandOverPending())
        return Failed;
    // A record longer than the storage sits alone in the pending block: grow the storage for it.
    if (int64_t{pendingLength_} + length > static_cast<int64_t>(pending_.size())) {
        try {
            pending_.resize(static_cast<size_t>(pendingLength_ + length));
        } catch (const std::bad_alloc&) {
            return Failed;
        }
    }
    Pack(data, length);
    return Done;
}

int TLongQueue::AddWithoutBlocking(const void* data, int length) {
    if (length < 0)
        return Failed;
    void* element = NewElement(data, length);
    if (!element)
        return Failed;
    std::lock_guard guard(pendingLock_);
    Append(element, false, true);
    lastElement_ = static_cast<unsigned char*>(element) + sizeof(int32_t);
    lastIsDirect_ = true;
    return Done;
}

TLongQueue::TTake TLongQueue::TakeFirst(void** element, bool registerWaiter) {
    std::lock_guard guard(listLock_);
    if (elements_.empty()) {
        // Read under the same lock as the list: deferred completion sets the flag together with its
        // last hand-over, so an empty list with the flag set really is the end.
        const bool drained = deferredCompletion_.load();
        // Registered under the lock, so every element appended from now on signals the data event.
        consumerWaiting_.store(registerWaiter && !drained);
        return drained ? TTake::Drained : TTake::Nothing;
    }
    *element = PopFirst();
    consumerWaiting_.store(false);
    return TTake::Taken;
}

bool TLongQueue::SpinForElement() const {
    const auto until = std::chrono::steady_clock::now() + ConsumerSpin;
    do {
        for (int look = 0; look < 16; ++look) {
            if (queuedCount_.load() != 0 || instantCompletion_.load() || deferredCompletion_.load())
                return true;
            TCpuHints::Pause();
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

int TLongQueue::Extract(void** element) {
    while (!instantCompletion_.load()) {
        TTake take = TakeFirst(element, false);
        const bool sleep = take == TTake::Nothing && !SpinForElement();
        if (sleep)
            take = TakeFirst(element, true);
        if (take == TTake::Taken)
            return Done;
        if (take == TTake::Drained)
            break;
        if (sleep) {
            // The time-out lets a waiter notice a flag that was set without an event reaching it.
            const int woken = WaitForFirstOf(*completionEvent_, *dataEvent_, ExtractWaitMs);
            consumerWaiting_.store(false);
            if (woken == 0)
                break;
        }
    }
    *element = nullptr;
    return Completed;
}

int TLongQueue::ExtractPrepared(void** element) {
    std::lock_guard guard(listLock_);
    *element = nullptr;
    if (deferredCompletion_.load() || instantCompletion_.load())
        return Completed;
    if (elements_.empty())
        return Empty;
    *element = PopFirst();
    return Done;
}

void* TLongQueue::PopFirst() {
    void* element = elements_.front();
    elements_.pop_front();
    queuedCount_.store(elements_.size());
    queuedBytes_.store(queuedBytes_.load() - ElementBytes(element));
    // The consumer owns the element now: the newest record is no longer the queue's to touch.
    if (element == lastDirect_)
        lastDirectGone_ = true;
    return element;
}

unsigned char* TLongQueue::LastRecord() {
    if (lastIsDirect_ && lastDirectGone_) {
        lastElement_ = nullptr;
        lastIsDirect_ = false;
    }
    return lastElement_;
}

bool TLongQueue::UpdateLastElement(int offset, const void* source, int sourceLength, void* copy,
                                   int copyLength) {
    std::lock_guard guard(pendingLock_);
    // The list lock stays held while the record is touched, so that the consumer cannot take it meanwhile.
    std::lock_guard listGuard(listLock_);
    unsigned char* last = LastRecord();
    if (!last)
        return false;
    if (sourceLength > 0)
        std::memcpy(last + offset, source, static_cast<size_t>(sourceLength));
    if (copyLength > 0)
        std::memcpy(copy, last, static_cast<size_t>(copyLength));
    return true;
}

bool TLongQueue::GetLastElement(void* copy, int copyLength) {
    std::lock_guard guard(pendingLock_);
    std::lock_guard listGuard(listLock_);
    unsigned char* last = LastRecord();
    if (!last)
        return false;
    if (copyLength > 0)
        std::memcpy(copy, last, static_cast<size_t>(copyLength));
    return true;
}

void TLongQueue::InstantlyCompletion() {
    instantCompletion_.store(true);
    completionEvent_->Set();
}

int TLongQueue::DeferredCompletion() {
    std::lock_guard guard(pendingLock_);
    void* element = nullptr;
    if (pendingLength_ != 0) {
        element = NewElement(pending_.data(), pendingLength_);
        if (!element) {
            deferredCompletion_.store(true);
            return Failed;
        }
    }
    // The flag is set with the last hand-over, under the list lock, so that a consumer never sees the
    // end without the block.
    Append(element, true);
    pendingLength_ = 0;
    return Done;
}

void TLongQueue::ClearList() {
    std::lock_guard guard(pendingLock_);
    ReleaseElements();
    pendingLength_ = 0;
}

void TLongQueue::Close() {
    ReleaseElements();
    dataEvent_.reset();
    completionEvent_.reset();
}

void TLongQueue::ReleaseElements() {
    std::lock_guard guard(listLock_);
    for (void* element : elements_) {
        if (element == lastDirect_)
            lastDirectGone_ = true;
        std::free(element);
    }
    elements_.clear();
    queuedCount_.store(0);
    queuedBytes_.store(0);
}
