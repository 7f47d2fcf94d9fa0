// Recording four channels of 57-byte samples, side by side with its peers:
//  - DS_SaveToFile on the host's thread against the uncontended packed add of the long queue (one
//    LQ_AddWithBlocking of the same 57 bytes), which is all the host's thread should pay;
//  - the rows per second of the disk writers, from the start to the end of the stop, against one plain
//    fprintf per row of the same text rows.
// The ratios are printed after the runs: targets are at most 2 for the first, at least 5 against fprintf,
// and at least 250 times the 20,000 rows per second of four channels at 5000 samples per second.
#include "nexolink.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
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

double MedianPerCall(std::vector<double>& batches) {
    if (batches.empty())
        return 0;
    std::nth_element(batches.begin(), batches.begin() + batches.size() / 2, batches.end());
    return batches[batches.size() / 2] / Batch;
}

template <typename Call> void TimeInBatches(benchmark::State& state, Call&& call) {
    std::vector<double> batches;
    batches.reserve(1 << 20);
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < Batch; ++i)
            call();
        const auto end = std::chrono::steady_clock::now();
        const double nanoseconds = std::chrono::duration<double, std::nano>(end - begin).count();
        state.SetIterationTime(nanoseconds * 1e-9 / Batch);
        if (batches.size() < batches.capacity())
            batches.push_back(nanoseconds);
    }
    state.counters["median_ns"] = MedianPerCall(batches);
}

// The host's cost of one sample, with the disk writers running.
void BM_SaveToFile(benchmark::State& state) {
    const auto root = ScratchFolder("save");
    DS_Saver* saver = StartedSaver(root.string());
    unsigned char sample[57];
    Fill(sample, ValuesOf(0, 1));
    int slot = 1;
    TimeInBatches(state, [&] {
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
    TimeInBatches(state, [&] {
        benchmark::DoNotOptimize(LQ_AddWithBlocking(queue, sample, sizeof sample));
        if (++added == 71000) {
            LQ_ClearList(queue);
            added = 0;
        }
    });
    LQ_Close(queue);
}

// Rows per second of the disk writers: four channels of SamplesPerChannel samples, from the start to the
// end of the stop (the host's calls included).
void BM_DiskWriters(benchmark::State& state) {
    unsigned char sample[57];
    for (auto _ : state) {
        const auto root = ScratchFolder("writers");
        const auto begin = std::chrono::steady_clock::now();
        DS_Saver* saver = StartedSaver(root.string());
        for (int i = 0; i < SamplesPerChannel; ++i) {
            for (int slot = 1; slot <= Channels; ++slot) {
                Fill(sample, ValuesOf(i, slot));
                DS_SaveToFile(saver, slot, sample);
            }
        }
        DS_StopZapis(saver, 2);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        DS_Close(saver);
        std::filesystem::remove_all(root);
    }
    state.counters["rows_per_second"] = benchmark::Counter(
        double(Channels) * SamplesPerChannel * state.iterations(), benchmark::Counter::kIsRate);
}

// The peer: the same rows, fixed-width with the same decimals, one fprintf per row into one file per channel.
void BM_FprintfWriter(benchmark::State& state) {
    for (auto _ : state) {
        const auto root = ScratchFolder("fprintf");
        const auto begin = std::chrono::steady_clock::now();
        std::FILE* files[Channels];
        for (int slot = 1; slot <= Channels; ++slot)
            files[slot - 1] =
                std::fopen((root / ("DataChannel" + std::to_string(slot) + ".txt")).string().c_str(), "wb");
        for (int i = 0; i < SamplesPerChannel; ++i) {
            for (int slot = 1; slot <= Channels; ++slot) {
                const TSampleValues v = ValuesOf(i, slot);
                std::fprintf(files[slot - 1], "%-10.4f%-10.2f%-10.3f%-20.1f%-6.1f%-16s\r\n", v.time, v.base,
                             v.speed, v.power, v.temperature, "");
            }
        }
        for (std::FILE* file : files)
            std::fclose(file);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
        std::filesystem::remove_all(root);
    }
    state.counters["rows_per_second"] = benchmark::Counter(
        double(Channels) * SamplesPerChannel * state.iterations(), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_SaveToFile)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_PackedAdd)->UseManualTime()->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DiskWriters)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FprintfWriter)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

// Keeps the medians of the runs for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.aggregate_name != "median")
                continue;
            const std::string name = run.run_name.function_name;
            meanNanoseconds[name] = run.GetAdjustedRealTime() * Scale(run.time_unit);
            auto median = run.counters.find("median_ns");
            if (median != run.counters.end())
                nanoseconds[name] = median->second.value;
            auto rows = run.counters.find("rows_per_second");
            if (rows != run.counters.end())
                rowsPerSecond[name] = rows->second.value;
        }
    }
    std::map<std::string, double> nanoseconds;     // the median call
    std::map<std::string, double> meanNanoseconds; // the mean call, block hand-overs included
    std::map<std::string, double> rowsPerSecond;

private:
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        case benchmark::kSecond:
            return 1e9;
        default:
            return 1;
        }
    }
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& ns = reporter.nanoseconds;
    auto& rows = reporter.rowsPerSecond;
    auto& mean = reporter.meanNanoseconds;
    if (ns.count("BM_SaveToFile") && ns.count("BM_PackedAdd")) {
        std::printf(
            "\nDS_SaveToFile median %.1f ns, packed add median %.1f ns: ratio %.2f (target at most 2)\n",
            ns["BM_SaveToFile"], ns["BM_PackedAdd"], ns["BM_SaveToFile"] / ns["BM_PackedAdd"]);
        std::printf("(mean calls, block hand-overs included: %.1f ns and %.1f ns)\n", mean["BM_SaveToFile"],
                    mean["BM_PackedAdd"]);
    }
    if (rows.count("BM_DiskWriters") && rows.count("BM_FprintfWriter")) {
        std::printf("disk writers %.0f rows/s, fprintf writer %.0f rows/s: ratio %.2f (target at least 5)\n",
                    rows["BM_DiskWriters"], rows["BM_FprintfWriter"],
                    rows["BM_DiskWriters"] / rows["BM_FprintfWriter"]);
        std::printf("disk writers against the 20,000 rows/s of four channels at 5000 samples/s: ratio %.0f "
                    "(target at least 250)\n",
                    rows["BM_DiskWriters"] / ProducedRowsPerSecond);
    }
    benchmark::Shutdown();
    return 0;
}
