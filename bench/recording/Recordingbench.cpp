// Recording four channels of 57-byte samples, side by side with its peers:
//  - DS_SaveToFile on the host's thread against the uncontended packed add of the long queue (one
//    LQ_AddWithBlocking of the same 57 bytes), which is all the host's thread should pay;
//  - the rows per second of the disk writers, from the start to the end of the stop, against plain fprintf
//    of the same text rows, one fprintf per row: on one thread for all four files, and with one thread per
//    channel, as many threads as there are disk writers.
// Every peer runs once per round (5 rounds unless --rounds=N), each after the same warm-up (0.3 s for the
// host's calls, one whole run for the throughput benchmarks). The figures and ratios of the rounds are
// printed at the end as the median with the range: targets are at most 2 for the first, at least 3 against
// fprintf with one thread per channel, and at least 250 times the 20,000 rows per second of four channels at
// 5000 samples per second.
#include "nexolink.h"

#include "Batchtiming.h"
#include "Benchrounds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int Channels = 4;
constexpr int SamplesPerChannel = 1000000;
constexpr double ProducedRowsPerSecond = 20000; // four channels at 5000 samples per second

struct TSampleValues {
    double time, base, temperature, speed, power;
};

TSampleValues ValuesOf(int i, int slot) {
    return {i / 5000.0, 123.4567 + slot + (i % 1000) * 0.01, 23.46 + (i % 7), 1500.0 + (i % 300) * 0.5,
            98.76 + (i % 50)};
}

void Fill(unsigned char* sample, const TSampleValues& v) {
    std::memcpy(sample, &v, sizeof v);
    std::memset(sample + 40, 0, 17);
}

std::filesystem::path ScratchFolder(const char* what) {
    std::random_device random;
    auto path =
        std::filesystem::temp_directory_path() / (std::string("nx-bench-") + what + std::to_string(random()));
    std::filesystem::create_directories(path);
    return path;
}

const unsigned char Descriptor[8] = {0x00, 0x10, 0x01, 0, 0, 1, 0, 0}; // torque, class 1, speed and power

DS_Saver* StartedSaver(const std::string& root) {
    DS_Saver* saver = DS_CreateDSaver("bench", root.c_str(), "5000", 1, 0);
    for (int slot = 1; slot <= Channels; ++slot)
        DS_CreateChannel(saver, slot, Descriptor, 60, 200, 3000, 500, 1, 100.0f);
    DS_StartZapis(saver, 1);
    return saver;
}

// Calls are timed in batches of 16: the median batch shows the cost of the common call, while the mean also
// carries the one call in 71 that hands a block over (an allocation, and while the host outpaces the disk,
// fresh memory for the growing queue).
constexpr int Batch = 16;

// The host's cost of one sample, with the disk writers running.
void BM_SaveToFile(benchmark::State& state) {
    const auto root = ScratchFolder("save");
    DS_Saver* saver = StartedSaver(root.string());
    unsigned char sample[57];
    Fill(sample, ValuesOf(0, 1));
    int slot = 1;
    TimeInBatches(state, Batch, [&] {
        benchmark::DoNotOptimize(DS_SaveToFile(saver, slot, sample));
        slot = slot == Channels ? 1 : slot + 1;
    });
    DS_StopZapis(saver, 2);
    DS_Close(saver);
    std::filesystem::remove_all(root);
}

// The peer: one packed add of the same 57 bytes into a queue of capacity 4092, no other thread on it.
// Handed-over blocks are cleared every 71,000 adds so that memory stays flat; that costs a fraction of a
// nanosecond per add.
void BM_PackedAdd(benchmark::State& state) {
    LQ_Queue* queue = LQ_Create(4092);
    unsigned char sample[57];
    Fill(sample, ValuesOf(0, 1));
    int added = 0;
    TimeInBatches(state, Batch, [&] {
        benchmark::DoNotOptimize(LQ_AddWithBlocking(queue, sample, sizeof sample));
        if (++added == 71000) {
            LQ_ClearList(queue);
            added = 0;
        }
    });
    LQ_Close(queue);
}

// Times one pass of `write` (given a scratch folder) and reports the rows per second of the four channels.
template <typename Write> void TimeRows(benchmark::State& state, const char* what, Write&& write) {
    for (auto _ : state) {
        const auto root = ScratchFolder(what);
        const auto begin = std::chrono::steady_clock::now();
        write(root);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        std::filesystem::remove_all(root);
    }
    state.counters["rows_per_second"] = benchmark::Counter(
        double(Channels) * SamplesPerChannel * state.iterations(), benchmark::Counter::kIsRate);
}

// Rows per second of the disk writers: four channels of SamplesPerChannel samples, from the start to the
// end of the stop (the host's calls included).
void BM_DiskWriters(benchmark::State& state) {
    TimeRows(state, "writers", [](const std::filesystem::path& root) {
        unsigned char sample[57];
        DS_Saver* saver = StartedSaver(root.string());
        for (int i = 0; i < SamplesPerChannel; ++i) {
            for (int slot = 1; slot <= Channels; ++slot) {
                Fill(sample, ValuesOf(i, slot));
                DS_SaveToFile(saver, slot, sample);
            }
        }
        DS_StopZapis(saver, 2);
        DS_Close(saver);
    });
}

// One channel's row as the peers write it: fixed-width with the same decimals, one fprintf per row.
void PrintRow(std::FILE* file, int i, int slot) {
    const TSampleValues v = ValuesOf(i, slot);
    std::fprintf(file, "%-10.4f%-10.2f%-10.3f%-20.1f%-6.1f%-16s\r\n", v.time, v.base, v.speed, v.power,
                 v.temperature, "");
}

std::FILE* OpenPeerTable(const std::filesystem::path& root, int slot) {
    return std::fopen((root / ("DataChannel" + std::to_string(slot) + ".txt")).string().c_str(), "wb");
}

// The peer on one thread: the rows of all four channels in turn, into one file per channel.
void BM_FprintfWriter(benchmark::State& state) {
    TimeRows(state, "fprintf", [](const std::filesystem::path& root) {
        std::FILE* files[Channels];
        for (int slot = 1; slot <= Channels; ++slot)
            files[slot - 1] = OpenPeerTable(root, slot);
        for (int i = 0; i < SamplesPerChannel; ++i)
            for (int slot = 1; slot <= Channels; ++slot)
                PrintRow(files[slot - 1], i, slot);
        for (std::FILE* file : files)
            std::fclose(file);
    });
}

// The peer with one thread per channel, as many as there are disk writers: each writes its own file.
void BM_FprintfThreads(benchmark::State& state) {
    TimeRows(state, "fprintf-threads", [](const std::filesystem::path& root) {
        std::vector<std::thread> writers;
        for (int slot = 1; slot <= Channels; ++slot)
            writers.emplace_back([&root, slot] {
                std::FILE* file = OpenPeerTable(root, slot);
                for (int i = 0; i < SamplesPerChannel; ++i)
                    PrintRow(file, i, slot);
                std::fclose(file);
            });
        for (auto& writer : writers)
            writer.join();
    });
}

// The throughput runs warm up with one whole run each.
void Throughput(benchmark::internal::Benchmark* b) {
    b->UseManualTime()->MinWarmUpTime(0.01)->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_SaveToFile)->UseManualTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_PackedAdd)->UseManualTime()->MinWarmUpTime(0.3);
BENCHMARK(BM_DiskWriters)->Apply(Throughput);
BENCHMARK(BM_FprintfThreads)->Apply(Throughput);
BENCHMARK(BM_FprintfWriter)->Apply(Throughput);

int main(int argc, char** argv) {
    TBenchRounds rounds(argc, argv);
    rounds.RunRounds();
    const std::string rows = ":rows_per_second";
    std::printf("host's call, the median batch of 16 calls (mean: with the block hand-overs), ns:\n");
    rounds.PrintFigure("DS_SaveToFile median", "BM_SaveToFile:median_ns", 1, "ns");
    rounds.PrintFigure("packed add median", "BM_PackedAdd:median_ns", 1, "ns");
    rounds.PrintFigure("DS_SaveToFile mean", "BM_SaveToFile:mean_ns", 1, "ns");
    rounds.PrintFigure("packed add mean", "BM_PackedAdd:mean_ns", 1, "ns");
    rounds.PrintRatio("DS_SaveToFile / packed add (medians)", "BM_SaveToFile:median_ns",
                      "BM_PackedAdd:median_ns", false, 2.0);
    std::printf("rows per second of four channels:\n");
    rounds.PrintFigure("disk writers", "BM_DiskWriters" + rows, 1e-6, "M/s");
    rounds.PrintFigure("fprintf, one thread per channel", "BM_FprintfThreads" + rows, 1e-6, "M/s");
    rounds.PrintFigure("fprintf, one thread", "BM_FprintfWriter" + rows, 1e-6, "M/s");
    rounds.PrintRatio("disk writers / fprintf one thread per channel", "BM_DiskWriters" + rows,
                      "BM_FprintfThreads" + rows, true, 3.0);
    rounds.PrintRatio("disk writers / fprintf one thread", "BM_DiskWriters" + rows, "BM_FprintfWriter" + rows,
                      true, 0);
    rounds.PrintFigure("disk writers / 20,000 rows/s (four channels at 5 kHz)", "BM_DiskWriters" + rows,
                       1 / ProducedRowsPerSecond, "(target >= 250)");
    benchmark::Shutdown();
    return 0;
}
