// The long queue as a host sees it: only the exports of include/nexolink.h.
#include "nexolink.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

// The most payload bytes that packed records may share in one block; the 4-byte length field is
// not part of it.
constexpr int Capacity = 4092;
// An odd record size that does not divide the capacity: 71 records take 4047 bytes, and a 72nd
// would need 4104, more than 4092.
constexpr int SampleSize = 57;

// An element taken out of a queue: its length field and payload, freed with the C run-time's free.
struct TElement {
    // Owned by this object once an extract call has stored a pointer here. Free it and set it to
    // null before reusing the object for another element, and do not copy the object, or the block
    // would be freed twice.
    void* block = nullptr;
    ~TElement() { std::free(block); }
    // Needs a non-null block. The length is the element's first four bytes and counts the payload
    // alone.
    int32_t Length() const {
        int32_t length;
        std::memcpy(&length, block, sizeof length);
        return length;
    }
    const unsigned char* Payload() const { return static_cast<unsigned char*>(block) + 4; }
};

// Byte i is seed + i, wrapping at 256: seed 250 gives 4 at index 10. Different seeds therefore
// make records that can be told apart by their first byte.
std::vector<unsigned char> Record(int length, unsigned char seed) {
    std::vector<unsigned char> bytes(static_cast<size_t>(length));
    for (int i = 0; i < length; ++i)
        bytes[static_cast<size_t>(i)] = static_cast<unsigned char>(seed + i);
    return bytes;
}

class QueueTest : public ::testing::Test {
protected:
    // Closes whatever queue the member holds at the end, so a test that replaces the queue must
    // close the earlier one itself.
    void TearDown() override { LQ_Close(queue); }

    // Packed records gather in a pending block, which becomes available when the next record no
    // longer fits or when deferred completion hands it over. A failed assertion in this helper
    // ends the helper, not the calling test.
    void AddPacked(int length, unsigned char seed = 0) {
        auto bytes = Record(length, seed);
        ASSERT_EQ(LQ_AddWithBlocking(queue, bytes.data(), length), 0);
    }
    // A direct record becomes an element of its own, available at once and ahead of records still
    // pending.
    void AddDirect(int length, unsigned char seed = 0) {
        auto bytes = Record(length, seed);
        ASSERT_EQ(LQ_AddWithoutBlocking(queue, bytes.data(), length), 0);
    }
    // Does not wait: 0 means an element was taken, 1 that none is ready and 4 that the queue is
    // completed. LQ_Extract, by contrast, blocks while the queue is empty and not completed.
    int TakePrepared(TElement& element) { return LQ_ExtractPrepared(queue, &element.block); }

    LQ_Queue* queue = LQ_Create(Capacity);
};

TEST_F(QueueTest, PacksSeventyOneSamplesPerBlock) {
    for (int i = 0; i < 71; ++i)
        AddPacked(SampleSize, static_cast<unsigned char>(i));
    // All 71 records fit, so the block is still open for more and nothing is ready yet.
    TElement none;
    EXPECT_EQ(TakePrepared(none), 1);
    EXPECT_EQ(none.block, nullptr);

    AddPacked(SampleSize, 71);
    TElement block;
    ASSERT_EQ(TakePrepared(block), 0);
    ASSERT_EQ(block.Length(), 71 * SampleSize);
    // Record i was made with seed i, so the first byte at each multiple of 57 names the record and
    // proves the order.
    for (int i = 0; i < 71; ++i)
        EXPECT_EQ(block.Payload()[i * SampleSize], static_cast<unsigned char>(i)) << "record " << i;

    // The 72nd record opened the next block.
    ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    TElement rest;
    ASSERT_EQ(LQ_Extract(queue, &rest.block), 0);
    EXPECT_EQ(rest.Length(), SampleSize);
    EXPECT_EQ(rest.Payload()[0], 71);
}

// 3992 + 100 is exactly 4092, which still counts as fitting; it takes one byte more to push the
// full block out.
TEST_F(QueueTest, BlockMayFillCapacityExactly) {
    AddPacked(Capacity - 100);
    AddPacked(100);
    TElement none;
    EXPECT_EQ(TakePrepared(none), 1);
    AddPacked(1);
    TElement block;
    ASSERT_EQ(TakePrepared(block), 0);
    EXPECT_EQ(block.Length(), Capacity);
}

TEST_F(QueueTest, RecordLongerThanCapacityTravelsAlone) {
    const int length = Capacity + 500;
    // At 4592 bytes the record fits no block. Adding it closes the pending block, which is still
    // empty, so an element of length 0 comes out first.
    AddPacked(length, 7);
    TElement empty;
    ASSERT_EQ(TakePrepared(empty), 0);
    EXPECT_EQ(empty.Length(), 0);

    // The long record is itself pending until another record follows; these ten bytes push it out.
    AddPacked(10);
    TElement oversize;
    ASSERT_EQ(TakePrepared(oversize), 0);
    ASSERT_EQ(oversize.Length(), length);
    EXPECT_EQ(std::memcmp(oversize.Payload(), Record(length, 7).data(), static_cast<size_t>(length)), 0);
}

TEST(QueueStorage, RecordsAndCapacitiesBeyondPendingStorageGrowIt) {
    // Larger than the 5000-byte pending storage, both as a capacity and as a single packed record.
    for (int capacity : {4092, 20000}) {
        // This test makes its own queue for each capacity, outside the fixture, and so has to
        // close it by hand.
        LQ_Queue* queue = LQ_Create(capacity);
        const int length = 30000;
        auto big = Record(length, 3);
        ASSERT_EQ(LQ_AddWithBlocking(queue, big.data(), length), 0);
        std::vector<unsigned char> copy(length);
        // The newest record can be read back while it is still pending.
        LQ_GetLastElement(queue, copy.data(), length);
        EXPECT_EQ(copy, big);
        ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
        TElement element;
        // Skips the empty elements that may come before an oversized record. Each is freed and the
        // pointer cleared before the next extract overwrites it; the loop ends at the first
        // element with a payload, or with a null block if the queue runs out.
        while (LQ_Extract(queue, &element.block) == 0 && element.Length() == 0) {
            std::free(element.block);
            element.block = nullptr;
        }
        ASSERT_NE(element.block, nullptr) << "capacity " << capacity;
        EXPECT_EQ(element.Length(), length);
        LQ_Close(queue);
    }
}

TEST_F(QueueTest, DirectRecordOvertakesPendingOnes) {
    AddPacked(5, 'A');
    AddPacked(5, 'B');
    AddDirect(5, 'C');
    TElement first;
    ASSERT_EQ(TakePrepared(first), 0);
    EXPECT_EQ(first.Length(), 5);
    EXPECT_EQ(first.Payload()[0], 'C');
    // The newest record left with C: reading it touches nothing, and the pending block is unaffected.
    unsigned char copy[5] = {};
    // The buffer starts as zeros, so a zero afterwards shows that the call wrote nothing.
    LQ_GetLastElement(queue, copy, 5);
    EXPECT_EQ(copy[0], 0);

    // Completion hands over the pending block, where A and B lie side by side: 5 + 5 = 10 bytes.
    ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    TElement second;
    ASSERT_EQ(LQ_Extract(queue, &second.block), 0);
    ASSERT_EQ(second.Length(), 10);
    EXPECT_EQ(second.Payload()[0], 'A');
    EXPECT_EQ(second.Payload()[5], 'B');
}

TEST_F(QueueTest, BlockingTakeOutWaitsForData) {
    std::thread producer([this] {
        // The delay gives the main thread time to block in LQ_Extract first. If the record came
        // earlier, the test would still pass, without having shown the waiting.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        AddDirect(3, 9);
    });
    TElement element;
    ASSERT_EQ(LQ_Extract(queue, &element.block), 0);
    EXPECT_EQ(element.Length(), 3);
    EXPECT_EQ(element.Payload()[0], 9);
    producer.join();
}

TEST_F(QueueTest, DeferredCompletionDrainsThenEnds) {
    for (int i = 0; i < 3; ++i)
        AddDirect(4, static_cast<unsigned char>(i));
    AddPacked(6, 50);
    ASSERT_EQ(LQ_DeferredCompletion(queue), 0);

    TElement prepared;
    // Once completion is requested, the call that does not wait reports the end even though
    // elements remain; draining them is left to LQ_Extract.
    EXPECT_EQ(TakePrepared(prepared), 4);
    EXPECT_EQ(prepared.block, nullptr);

    // Still accepted while draining, and delivered because it comes before the list runs empty.
    AddDirect(2, 77);
    // Three direct records, then the pending block that completion appended, then the record added
    // during draining.
    const int expectedLengths[] = {4, 4, 4, 6, 2};
    for (int expected : expectedLengths) {
        TElement element;
        ASSERT_EQ(LQ_Extract(queue, &element.block), 0);
        EXPECT_EQ(element.Length(), expected);
    }
    // A non-null start value shows that the call itself sets the pointer to null at the end.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(LQ_Extract(queue, &none), 4);
    EXPECT_EQ(none, nullptr);
}

TEST_F(QueueTest, DeferredCompletionWakesAnEmptyWaiter) {
    std::thread completer([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    });
    void* element = nullptr;
    // Nothing was pending, so completion must wake the waiter with the end code and not with an
    // empty element.
    EXPECT_EQ(LQ_Extract(queue, &element), 4);
    completer.join();
}

TEST_F(QueueTest, InstantCompletionStopsAtOnceFromEveryState) {
    for (bool draining : {false, true}) {
        // The fixture's queue is replaced in each round, since a completed one cannot serve again
        // here; TearDown closes the last.
        LQ_Close(queue);
        queue = LQ_Create(Capacity);
        AddDirect(4);
        AddDirect(4);
        if (draining) {
            ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
        }
        LQ_InstantlyCompletion(queue);
        AddDirect(4); // accepted, never handed out
        TElement element;
        // Both ways of taking out report the end at once, although elements were added before and
        // after the completion.
        EXPECT_EQ(LQ_Extract(queue, &element.block), 4);
        EXPECT_EQ(element.block, nullptr);
        EXPECT_EQ(TakePrepared(element), 4);
        EXPECT_EQ(element.block, nullptr);
    }
}

TEST_F(QueueTest, InstantCompletionWakesABlockedConsumer) {
    void* element = reinterpret_cast<void*>(1);
    std::thread consumer([&] { EXPECT_EQ(LQ_Extract(queue, &element), 4); });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    LQ_InstantlyCompletion(queue);
    // Join before reading the pointer, which the consumer thread writes.
    consumer.join();
    EXPECT_EQ(element, nullptr);
}

TEST_F(QueueTest, ClearListEmptiesButKeepsCompletion) {
    // One record of each kind, so clearing is tested on the list of ready elements and on the
    // pending block.
    AddDirect(4);
    AddPacked(4);
    LQ_ClearList(queue);
    TElement element;
    // The code is 1 and not 4: the queue is empty, but clearing it did not complete it.
    EXPECT_EQ(TakePrepared(element), 1);
    // The pending block was discarded too: deferred completion hands nothing over.
    ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    EXPECT_EQ(LQ_Extract(queue, &element.block), 4);

    // Now the reverse: clearing a stopped queue must not reopen it, or the extract below would
    // wait forever.
    LQ_InstantlyCompletion(queue);
    AddDirect(4);
    LQ_ClearList(queue);
    EXPECT_EQ(LQ_Extract(queue, &element.block), 4);
}

TEST_F(QueueTest, UpdateLastElementPatchesNewestPackedRecord) {
    AddPacked(SampleSize, 0);
    AddPacked(SampleSize, 100);
    // Written at offset 41, these 16 bytes end exactly at the record's last byte, 41 + 16 = 57.
    const unsigned char patch[16] = {'E', 'v', 'e', 'n', 't', 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    unsigned char copy[SampleSize];
    LQ_UpdateLastElement(queue, 41, patch, 16, copy, SampleSize);

    auto expected = Record(SampleSize, 100);
    std::memcpy(expected.data() + 41, patch, 16);
    EXPECT_EQ(std::memcmp(copy, expected.data(), SampleSize), 0);
    unsigned char again[SampleSize];
    LQ_GetLastElement(queue, again, SampleSize);
    EXPECT_EQ(std::memcmp(again, expected.data(), SampleSize), 0);

    ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    TElement block;
    ASSERT_EQ(LQ_Extract(queue, &block.block), 0);
    ASSERT_EQ(block.Length(), 2 * SampleSize);
    // The older record in the same block must be untouched; the patch belongs to the newest one
    // alone.
    EXPECT_EQ(std::memcmp(block.Payload(), Record(SampleSize, 0).data(), SampleSize), 0);
    EXPECT_EQ(std::memcmp(block.Payload() + SampleSize, expected.data(), SampleSize), 0);
}

TEST_F(QueueTest, LastElementAfterDeferredCompletionNoLongerReachesTheBlock) {
    AddPacked(SampleSize, 0);
    AddPacked(SampleSize, 100);
    ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    TElement block;
    ASSERT_EQ(LQ_Extract(queue, &block.block), 0);
    ASSERT_EQ(block.Length(), 2 * SampleSize);

    // The newest record reads back as it was, and a patch stays on the queue's side.
    unsigned char copy[SampleSize];
    LQ_GetLastElement(queue, copy, SampleSize);
    EXPECT_EQ(std::memcmp(copy, Record(SampleSize, 100).data(), SampleSize), 0);
    const unsigned char patch[4] = {'E', 'n', 'd', 0};
    // The patch shows in the copy that the queue returns, but not in the block already handed to
    // the consumer.
    LQ_UpdateLastElement(queue, 41, patch, 4, copy, SampleSize);
    EXPECT_EQ(std::memcmp(copy + 41, patch, 4), 0);
    EXPECT_EQ(std::memcmp(block.Payload() + SampleSize, Record(SampleSize, 100).data(), SampleSize), 0);

    // With the block released by its consumer, the newest record is still the queue's to read.
    std::free(block.block);
    // Cleared so that the destructor does not free the block a second time.
    block.block = nullptr;
    unsigned char again[SampleSize];
    LQ_GetLastElement(queue, again, SampleSize);
    // The copy was taken after the patch, so this also shows that the patch was kept.
    EXPECT_EQ(std::memcmp(again, copy, SampleSize), 0);

    // Records packed while draining form a block of their own.
    AddPacked(SampleSize, 50);
    // The first completion handed over just what was pending then; a second one is needed to
    // release the record added since.
    ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    TElement late;
    ASSERT_EQ(LQ_Extract(queue, &late.block), 0);
    ASSERT_EQ(late.Length(), SampleSize);
    EXPECT_EQ(std::memcmp(late.Payload(), Record(SampleSize, 50).data(), SampleSize), 0);
}
TEST(QueueStress, EveryRecordArrivesOnceInEachProducersOrder) {
    constexpr int Producers = 4;
    constexpr int PerProducer = 50000;
    LQ_Queue* queue = LQ_Create(Capacity);
    std::vector<std::thread> producers;
    for (int p = 0; p < Producers; ++p) {
        producers.emplace_back([queue, p] {
            // Byte 0 holds the producer and bytes 1 to 4 its running number, copied with memcpy
            // because that offset is not aligned for an int32_t.
            unsigned char record[SampleSize] = {};
            for (int32_t n = 0; n < PerProducer; ++n) {
                record[0] = static_cast<unsigned char>(p);
                std::memcpy(record + 1, &n, sizeof n);
                // Every 1000th record goes direct, so both kinds of element interleave.
                int result = n % 1000 == 999 ? LQ_AddWithoutBlocking(queue, record, SampleSize)
                                             : LQ_AddWithBlocking(queue, record, SampleSize);
                ASSERT_EQ(result, 0);
            }
        });
    }
    // Completion has to wait until all producers are done, while the main thread keeps draining,
    // so the joining happens in a thread of its own.
    std::thread completer([&] {
        for (auto& producer : producers)
            producer.join();
        ASSERT_EQ(LQ_DeferredCompletion(queue), 0);
    });

    // Direct records may overtake their producer's pending ones; packed records keep their order.
    std::vector<int32_t> nextPacked(Producers, 0);
    std::vector<int> received(Producers, 0);
    void* block = nullptr;
    while (LQ_Extract(queue, &block) == 0) {
        // Takes ownership for one round of the loop, so the block is freed before the next one is
        // extracted.
        TElement element{block};
        ASSERT_EQ(element.Length() % SampleSize, 0);
        for (int offset = 0; offset < element.Length(); offset += SampleSize) {
            const unsigned char* record = element.Payload() + offset;
            int producer = record[0];
            int32_t n;
            std::memcpy(&n, record + 1, sizeof n);
            ASSERT_LT(producer, Producers);
            ++received[producer];
            // Direct records have been counted above but are left out of the order check.
            if (n % 1000 == 999)
                continue;
            ASSERT_EQ(n, nextPacked[producer]) << "producer " << producer;
            // The number after 997 is 998, but after 998 it is 1000, because 999 goes direct and
            // is not part of the packed sequence.
            nextPacked[producer] = n + 1 + (n % 1000 == 998 ? 1 : 0);
        }
    }
    completer.join();
    // An exact count per producer catches lost records and repeated ones, direct ones included.
    for (int p = 0; p < Producers; ++p)
        EXPECT_EQ(received[p], PerProducer) << "producer " << p;
    LQ_Close(queue);
}

TEST(QueueStress, DeferredCompletionNeverCutsOffTheLastBlock) {
    // The consumer must not see the completion without the block that the completion hands over.
    for (int round = 0; round < 2000; ++round) {
        LQ_Queue* queue = LQ_Create(Capacity);
        std::thread producer([queue] {
            unsigned char record[SampleSize] = {};
            for (int n = 0; n < 10; ++n)
                LQ_AddWithBlocking(queue, record, SampleSize);
            LQ_DeferredCompletion(queue);
        });
        int received = 0;
        void* block = nullptr;
        while (LQ_Extract(queue, &block) == 0) {
            TElement element{block};
            received += element.Length() / SampleSize;
        }
        // The producer must have left its last call before the queue is closed. The count is
        // checked after both steps, so a failure leaves neither a running thread nor an open
        // queue.
        producer.join();
        LQ_Close(queue);
        ASSERT_EQ(received, 10) << "round " << round;
    }
}

} // namespace
