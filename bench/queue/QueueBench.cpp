// The long queue against moodycamel's BlockingConcurrentQueue, one record at a time and in bulk (71 records
// per enqueue_bulk, as many as the long queue packs into one block, and up to 71 per wait_dequeue_bulk),
// and against a queue made of std::mutex + std::deque + std::condition_variable. 57-byte records, as the
// recorder queues them. Then the uncontended packed add against its floor: the queue's lock and a call that
// copies a run-time number of bytes.
// Every peer runs once per round (5 rounds unless --rounds=N), each after the same warm-up; the figures and
// the ratios of the rounds are printed at the end as the median with the range.
#include "nexolink.h"

#include "Batchtiming.h"
#include "Benchrounds.h"

#include <benchmark/benchmark.h>
#include <blockingconcurrentqueue.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int SampleSize = 57;
constexpr int Capacity = 4092;
constexpr int RecordsPerBlock = Capacity / SampleSize; // 71
constexpr int RecordsPerRun = 2'000'000;
using TRecord = std::array<unsigned char, SampleSize>;

TRecord MakeRecord(int producer, int n) {
    TRecord record{};
    record[0] = static_cast<unsigned char>(producer);
    std::memcpy(record.data() + 1, &n, sizeof n);
    return record;
}

// Runs `producers` threads that each hand over their share of the records, and the consumer on this
// thread; the consumer sums a byte of every record so that it really reads what it receives.
template <typename Produce, typename Consume>
void RunHandover(benchmark::State& state, Produce produce, Consume consume) {
    const int producers = static_cast<int>(state.range(0));
    const int perProducer = RecordsPerRun / producers;
    for (auto _ : state) {
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] { produce(p, perProducer); });
        long received = consume(perProducer * producers);
        for (auto& thread : threads)
            thread.join();
        if (received != long{perProducer} * producers)
            state.SkipWithError("records lost");
    }
    state.SetItemsProcessed(state.iterations() * perProducer * producers);
}

void LongQueue(benchmark::State& state) {
    LQ_Queue* queue = nullptr;
    std::atomic<int> running{0};
    auto produce = [&](int p, int count) {
        for (int n = 0; n < count; ++n) {
            TRecord record = MakeRecord(p, n);
            LQ_AddWithBlocking(queue, record.data(), SampleSize);
        }
        if (running.fetch_sub(1) == 1)
            LQ_DeferredCompletion(queue);
    };
    auto consume = [&](int) {
        long received = 0, checksum = 0;
        void* element;
        while (LQ_Extract(queue, &element) == 0) {
            int32_t length;
            std::memcpy(&length, element, sizeof length);
            const auto* payload = static_cast<unsigned char*>(element) + 4;
            for (int offset = 0; offset < length; offset += SampleSize, ++received)
                checksum += payload[offset + 1];
            std::free(element);
        }
        benchmark::DoNotOptimize(checksum);
        return received;
    };
    for (auto _ : state) {
        state.PauseTiming();
        queue = LQ_Create(Capacity);
        running = static_cast<int>(state.range(0));
        state.ResumeTiming();
        const int producers = static_cast<int>(state.range(0));
        const int perProducer = RecordsPerRun / producers;
        std::vector<std::thread> threads;
        for (int p = 0; p < producers; ++p)
            threads.emplace_back([&, p] { produce(p, perProducer); });
        long received = consume(0);
        for (auto& thread : threads)
            thread.join();
        if (received != long{perProducer} * producers)
            state.SkipWithError("records lost");
        state.PauseTiming();
        LQ_Close(queue);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (RecordsPerRun / state.range(0)) * state.range(0));
}

void Moodycamel(benchmark::State& state) {
    moodycamel::BlockingConcurrentQueue<TRecord> queue;
    RunHandover(
        state,
        [&](int p, int count) {
            moodycamel::ProducerToken token(queue);
            for (int n = 0; n < count; ++n)
                queue.enqueue(token, MakeRecord(p, n));
        },
        [&](int total) {
            long checksum = 0;
            TRecord record;
            for (int i = 0; i < total; ++i) {
                queue.wait_dequeue(record);
                checksum += record[1];
            }
            benchmark::DoNotOptimize(checksum);
            return long{total};
        });
}

// The same hand-over in bulk: each producer gathers its records 71 at a time and enqueues them in one call;
// the consumer takes up to 71 per call.
void MoodycamelBulk(benchmark::State& state) {
    moodycamel::BlockingConcurrentQueue<TRecord> queue;
    RunHandover(
        state,
        [&](int p, int count) {
            moodycamel::ProducerToken token(queue);
            std::array<TRecord, RecordsPerBlock> batch;
            for (int n = 0; n < count;) {
                const int size = std::min(RecordsPerBlock, count - n);
                for (int i = 0; i < size; ++i)
                    batch[i] = MakeRecord(p, n + i);
                queue.enqueue_bulk(token, batch.data(), size);
                n += size;
            }
        },
        [&](int total) {
            moodycamel::ConsumerToken token(queue);
            std::array<TRecord, RecordsPerBlock> batch;
            long checksum = 0, received = 0;
            while (received < total) {
                const size_t taken = queue.wait_dequeue_bulk(token, batch.data(), batch.size());
                for (size_t i = 0; i < taken; ++i)
                    checksum += batch[i][1];
                received += static_cast<long>(taken);
            }
            benchmark::DoNotOptimize(checksum);
            return received;
        });
}

struct TMutexQueue {
    std::mutex lock;
    std::condition_variable ready;
    std::deque<TRecord> records;
};

void MutexDeque(benchmark::State& state) {
    TMutexQueue queue;
    RunHandover(
        state,
        [&](int p, int count) {
            for (int n = 0; n < count; ++n) {
                TRecord record = MakeRecord(p, n);
                {
                    std::lock_guard guard(queue.lock);
                    queue.records.push_back(record);
                }
                queue.ready.notify_one();
            }
        },
        [&](int total) {
            long checksum = 0;
            for (int i = 0; i < total; ++i) {
                std::unique_lock guard(queue.lock);
                queue.ready.wait(guard, [&] { return !queue.records.empty(); });
                checksum += queue.records.front()[1];
                queue.records.pop_front();
            }
            benchmark::DoNotOptimize(checksum);
            return long{total};
        });
}

// One packed add with nobody else on the queue, timed in batches of 71 adds, so that every batch holds one
// hand-over of a block. Between batches, outside the timing, the handed-over block is taken and freed, as a
// consumer that keeps up does: the allocator serves every hand-over from warm memory.
void UncontendedPackedAdd(benchmark::State& state) {
    LQ_Queue* queue = LQ_Create(Capacity);
    TRecord record = MakeRecord(0, 1);
    TimeInBatches(
        state, RecordsPerBlock, [&] { LQ_AddWithBlocking(queue, record.data(), SampleSize); },
        [&] {
            void* element;
            while (LQ_ExtractPrepared(queue, &element) == 0)
                std::free(element);
        });
    LQ_Close(queue);
}

// The copy an add makes, as a call that the compiler can neither inline nor specialise for the length,
// which it learns only at run time (the add's length is an argument too).
[[gnu::noipa]] void CopyBytes(unsigned char* to, const unsigned char* from, size_t length) {
    std::memcpy(to, from, length);
}

// What the add cannot avoid: taking and releasing the queue's lock (a std::mutex) around that copy into a
// block of the queue's capacity.
void CopyAndLock(benchmark::State& state) {
    std::mutex lock;
    std::vector<unsigned char> block(Capacity);
    TRecord record = MakeRecord(0, 1);
    size_t length = SampleSize;
    benchmark::DoNotOptimize(length);
    size_t offset = 0;
    TimeInBatches(state, RecordsPerBlock, [&] {
        std::lock_guard guard(lock);
        CopyBytes(block.data() + offset, record.data(), length);
        offset = offset + length > Capacity - length ? 0 : offset + length;
    });
    benchmark::DoNotOptimize(block.data());
}

// Each hand-over benchmark moves a fixed number of records per iteration and warms up by moving them at
// least once; the nanosecond benchmarks warm up for as long.
void Handover(benchmark::internal::Benchmark* b) {
    b->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0)->MinWarmUpTime(0.3);
}

} // namespace

BENCHMARK(LongQueue)->Arg(1)->Apply(Handover);
BENCHMARK(Moodycamel)->Arg(1)->Apply(Handover);
BENCHMARK(MoodycamelBulk)->Arg(1)->Apply(Handover);
BENCHMARK(MutexDeque)->Arg(1)->Apply(Handover);
BENCHMARK(LongQueue)->Arg(4)->Apply(Handover);
BENCHMARK(Moodycamel)->Arg(4)->Apply(Handover);
BENCHMARK(MoodycamelBulk)->Arg(4)->Apply(Handover);
BENCHMARK(MutexDeque)->Arg(4)->Apply(Handover);
BENCHMARK(UncontendedPackedAdd)->UseManualTime()->MinWarmUpTime(0.3);
BENCHMARK(CopyAndLock)->UseManualTime()->MinWarmUpTime(0.3);

int main(int argc, char** argv) {
    TBenchRounds rounds(argc, argv);
    rounds.RunRounds();
    for (const char* producers : {"1", "4"}) {
        const std::string arg = std::string("/") + producers;
        const std::string rate = arg + ":items_per_second";
        std::printf("%s producer(s), records/s (M):\n", producers);
        for (const char* queue : {"LongQueue", "Moodycamel", "MoodycamelBulk", "MutexDeque"})
            rounds.PrintFigure(queue, queue + rate, 1e-6, "M/s");
        const bool one = producers[0] == '1';
        std::printf("%s producer(s), ratios (above 1 favours the long queue):\n", producers);
        rounds.PrintRatio("long queue / moodycamel per record", "LongQueue" + rate, "Moodycamel" + rate, true,
                          one ? 1.0 : 0);
        rounds.PrintRatio("long queue / moodycamel bulk", "LongQueue" + rate, "MoodycamelBulk" + rate, true,
                          0);
        rounds.PrintRatio("long queue / mutex+deque", "LongQueue" + rate, "MutexDeque" + rate, true,
                          one ? 3.0 : 0);
    }
    std::printf("uncontended packed add against the lock and a call copying the run-time length:\n");
    std::printf("(median: the median batch of 71 calls, one block; mean: all batches)\n");
    rounds.PrintFigure("packed add median", "UncontendedPackedAdd:median_ns", 1, "ns");
    rounds.PrintFigure("lock + copy call median", "CopyAndLock:median_ns", 1, "ns");
    rounds.PrintFigure("packed add mean", "UncontendedPackedAdd:mean_ns", 1, "ns");
    rounds.PrintFigure("lock + copy call mean", "CopyAndLock:mean_ns", 1, "ns");
    rounds.PrintRatio("packed add / (lock + copy call), medians", "UncontendedPackedAdd:median_ns",
                      "CopyAndLock:median_ns", false, 1.5);
    rounds.PrintRatio("packed add / (lock + copy call), means", "UncontendedPackedAdd:mean_ns",
                      "CopyAndLock:mean_ns", false, 0);
    benchmark::Shutdown();
}
