// The long queue against two per-record queues: moodycamel's BlockingConcurrentQueue and a queue made of
// std::mutex + std::deque + std::condition_variable. 57-byte records, as the recorder queues them.
// Prints records per second for each and the ratios at the end.
#include "nexolink.h"

#include <benchmark/benchmark.h>
#include <blockingconcurrentqueue.h>

#include <array>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int SampleSize = 57;
constexpr int Capacity = 4092;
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

// One packed add with nobody else on the queue; the blocks it hands over are drained outside the timing.
void UncontendedPackedAdd(benchmark::State& state) {
    LQ_Queue* queue = LQ_Create(Capacity);
    TRecord record = MakeRecord(0, 1);
    long added = 0;
    for (auto _ : state) {
        LQ_AddWithBlocking(queue, record.data(), SampleSize);
        if (++added % 65536 == 0) {
            state.PauseTiming();
            void* element;
            while (LQ_ExtractPrepared(queue, &element) == 0)
                std::free(element);
            state.ResumeTiming();
        }
    }
    LQ_Close(queue);
}

// What the add cannot avoid: copying the record and taking and releasing the queue's lock (a std::mutex).
void MemcpyAndLock(benchmark::State& state) {
    std::mutex lock;
    std::vector<unsigned char> block(5000);
    TRecord record = MakeRecord(0, 1);
    size_t offset = 0;
    for (auto _ : state) {
        std::lock_guard guard(lock);
        std::memcpy(block.data() + offset, record.data(), SampleSize);
        offset = offset + SampleSize > Capacity - SampleSize ? 0 : offset + SampleSize;
        benchmark::ClobberMemory();
    }
}

// Keeps each run's figures for the ratios printed at the end.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> itemsPerSecond, nanoseconds;
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                itemsPerSecond[name] = items->second;
            nanoseconds[name] = run.GetAdjustedRealTime();
        }
    }
};

} // namespace

BENCHMARK(LongQueue)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(Moodycamel)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(MutexDeque)->Arg(1)->Arg(4)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(UncontendedPackedAdd);
BENCHMARK(MemcpyAndLock);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Benchmark names carry their options ("LongQueue/1/min_time:1.000/real_time"): look them up by prefix.
    auto find = [](const std::map<std::string, double>& figures, const std::string& prefix) {
        auto found = figures.lower_bound(prefix);
        return found != figures.end() && found->first.rfind(prefix, 0) == 0 ? found->second : 0.0;
    };
    std::printf("\nrecords/s ratios (above 1 favours the long queue)\n");
    for (const char* producers : {"1", "4"}) {
        const std::string suffix = std::string("/") + producers + "/";
        const double lq = find(reporter.itemsPerSecond, "LongQueue" + suffix);
        const double mc = find(reporter.itemsPerSecond, "Moodycamel" + suffix);
        const double md = find(reporter.itemsPerSecond, "MutexDeque" + suffix);
        std::printf(
            "  %s producer(s): long queue %.1f M records/s; vs moodycamel %.2f (target >= 1.0 for one), "
            "vs mutex+deque %.2f (target >= 3.0 for one)\n",
            producers, lq / 1e6, lq / mc, lq / md);
    }
    const double add = find(reporter.nanoseconds, "UncontendedPackedAdd");
    const double floor = find(reporter.nanoseconds, "MemcpyAndLock");
    std::printf("uncontended packed add %.1f ns, memcpy + lock %.1f ns, ratio %.2f (target <= 1.5)\n", add,
                floor, add / floor);
    benchmark::Shutdown();
}
