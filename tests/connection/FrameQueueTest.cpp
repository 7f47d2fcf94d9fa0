// The frame queue's hand-over to consumers that sleep: appended quietly and woken together, every consumer
// must wake and take its frames, also when some consumer in the wake-up tree has nothing left to take (its
// queue was cleared), has no thread at all, or has woken by itself.
#include "Framequeue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TQueues = std::vector<std::shared_ptr<TFrameQueue>>;

TSharedFrame* Frame(unsigned char value) {
    return TSharedFrame::Copy(&value, 1);
}

// One consumer thread per queue, each counting the frames it takes until its queue completes.
class TConsumers {
public:
    explicit TConsumers(const TQueues& queues) : taken_(queues.size()) {
        for (size_t i = 0; i < queues.size(); ++i)
            threads_.emplace_back([this, i, queue = queues[i]] {
                TSharedFrame* frame = nullptr;
                while (queue->Extract(&frame) == TFrameQueue::Done) {
                    frame->Release();
                    std::lock_guard guard(lock_);
                    ++taken_[i];
                    changed_.notify_all();
                }
            });
    }
    // Waits, with a ceiling that only catches a hang, until consumer i has taken expected[i] frames.
    bool Await(const std::vector<size_t>& expected) {
        std::unique_lock lock(lock_);
        return changed_.wait_for(lock, 60s, [&] { return taken_ == expected; });
    }
    bool AwaitEach(size_t each) { return Await(std::vector<size_t>(taken_.size(), each)); }
    void Join(const TQueues& queues) {
        for (auto& queue : queues)
            queue->InstantlyCompletion();
        for (auto& thread : threads_)
            thread.join();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<size_t> taken_;
    std::vector<std::thread> threads_;
};

TQueues MakeQueues(size_t count) {
    TQueues queues;
    for (size_t i = 0; i < count; ++i)
        queues.push_back(std::make_shared<TFrameQueue>());
    return queues;
}

// Appends one frame to every queue quietly and wakes the ones that sleep; returns how many did.
size_t HandOut(const TQueues& queues) {
    TQueues sleepers;
    for (auto& queue : queues) {
        size_t queued;
        if (queue->AppendQuietly(Frame(1), queued))
            sleepers.push_back(queue);
    }
    TFrameQueue::WakeAll(sleepers);
    return sleepers.size();
}

TEST(FrameQueueTest, EveryConsumerOfManyWakesForEachRound) {
    for (size_t count : {1u, 2u, 3u, 7u, 32u}) {
        TQueues queues = MakeQueues(count);
        TConsumers consumers(queues);
        for (size_t round = 1; round <= 200; ++round) {
            HandOut(queues);
            ASSERT_TRUE(consumers.AwaitEach(round)) << count << " consumers, round " << round;
        }
        consumers.Join(queues);
    }
}

TEST(FrameQueueTest, ConsumersWithNothingToTakeStillWakeTheOthers) {
    constexpr size_t Count = 32;
    TQueues queues = MakeQueues(Count);
    TConsumers consumers(queues);
    // One round first, so that every consumer runs; then they fall asleep, most of them, into the tree.
    HandOut(queues);
    ASSERT_TRUE(consumers.AwaitEach(1));
    std::this_thread::sleep_for(50ms);
    TQueues sleepers;
    for (auto& queue : queues) {
        size_t queued;
        if (queue->AppendQuietly(Frame(1), queued))
            sleepers.push_back(queue);
    }
    // The heads of both halves of the tree and their first children lose their frames before the
    // wake-up: they wake to an empty queue and must pass the wake-up on all the same.
    std::vector<size_t> expected(Count, 2);
    const size_t half = (sleepers.size() + 1) / 2;
    for (size_t at : {size_t{0}, size_t{1}, half, half + 1}) {
        if (at >= sleepers.size())
            continue;
        sleepers[at]->ClearList();
        const auto index = std::find(queues.begin(), queues.end(), sleepers[at]) - queues.begin();
        expected[static_cast<size_t>(index)] = 1;
    }
    TFrameQueue::WakeAll(sleepers);
    EXPECT_TRUE(consumers.Await(expected));
    // Asleep again, they take the next round's frames.
    HandOut(queues);
    for (size_t& count : expected)
        ++count;
    EXPECT_TRUE(consumers.Await(expected));
    consumers.Join(queues);
}

TEST(FrameQueueTest, QueuesWithoutConsumerPassTheWakeUpOn) {
    constexpr size_t Count = 9;
    TQueues queues = MakeQueues(Count);
    // Queues 0 and 5 head the two halves of the tree; they have no consumer and are never asleep, so
    // AppendQuietly leaves them out, and WakeAll given them anyway must wake their parts of the tree.
    TQueues served;
    for (size_t i = 0; i < Count; ++i)
        if (i != 0 && i != 5)
            served.push_back(queues[i]);
    TConsumers consumers(served);
    std::this_thread::sleep_for(50ms);
    for (auto& queue : queues) {
        size_t queued;
        queue->AppendQuietly(Frame(1), queued);
    }
    TFrameQueue::WakeAll(queues);
    EXPECT_TRUE(consumers.AwaitEach(1));
    consumers.Join(served);
}

} // namespace
