// A torque channel of 10,000,000 rows recorded through the library: reading it into columns (what the
// Python module's channel.data hands to numpy), statistics per segment and the HDF5 export, each from an
// experiment opened afresh, against one sequential read of the data file from the page cache in the same
// round; several rounds, with the lowest, median and highest ratio; and the peak memory of the read
// against the columns' own size.
//
//     build/bench/bench/analysis/bench_analysis [ROUNDS]          records, measures, removes the archive
//     build/bench/bench/analysis/bench_analysis --record DIR      records an archive for arx_bench.py
//     build/bench/bench/analysis/bench_analysis --measure DIR [ROUNDS]
#include "Experiment.h"
#include "Processmemory.h"
#include "Statistics.h"
#ifdef NX_HAVE_HDF5
#include "Hdf5export.h"
#endif
#include "nexolink.h"

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int64_t Rows = 10'000'000;
constexpr int Rate = 5000;

using TClock = std::chrono::steady_clock;

double SecondsSince(TClock::time_point start) {
    return std::chrono::duration<double>(TClock::now() - start).count();
}

void Sample(DS_Saver* saver, double time, double torque, double speed, double power) {
    unsigned char record[57] = {};
    const double values[5] = {time, torque, 23.4 + 0.5 * std::sin(time / 50), speed, power};
    std::memcpy(record, values, sizeof values);
    DS_SaveToFile(saver, 1, record);
}

// Torque, speed and power with two marks and a pause of a tenth of the recording.
void Record(const std::string& root) {
    DS_Saver* saver = DS_CreateDSaver("Bench", root.c_str(), std::to_string(Rate).c_str(), 1, 0);
    const unsigned char torque[8] = {0x01, 0x40, 0x12, 0, 0, 1, 0, 0};
    DS_CreateChannel(saver, 1, torque, 10, 500, 3000, 200000, 1, 250);
    int event = 1;
    DS_StartZapis(saver, event++);
    const double period = 1.0 / Rate;
    double shift = 0;
    for (int64_t i = 0; i < Rows; ++i) {
        if (i == Rows / 4 || i == Rows * 4 / 10)
            DS_UstSobOperator(saver, event++);
        if (i == Rows * 6 / 10) {
            DS_PriostZapis(saver, event++);
            shift = Rows * period / 10;
            DS_ProdolZapis(saver, event++);
        }
        const double t = i * period + shift;
        const double phase = 2 * M_PI * t / 600;
        const double speed = 1500 + 1200 * std::sin(phase / 2);
        const double m = 320 * std::sin(phase) + 40 * std::sin(7 * phase);
        Sample(saver, t, m, speed, 2 * M_PI * speed * m / 60);
    }
    DS_StopZapis(saver, event++);
    DS_Close(saver);
}

double ReadFileOnce(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    std::vector<char> block(1 << 20);
    const auto start = TClock::now();
    size_t total = 0, got;
    while ((got = std::fread(block.data(), 1, block.size(), file)) > 0)
        total += got;
    std::fclose(file);
    const double seconds = SecondsSince(start);
    if (total == 0)
        std::fprintf(stderr, "empty data file\n");
    return seconds;
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One round: each operation as the tool runs it, from an experiment opened afresh (rows not yet read).
struct TRound {
    double floor = 0;   // one sequential read of the data file, from the page cache
    double data = 0;    // the rows into columns (channel.data)
    double dataCpu = 0; // processor time of that read, all threads
    double memory = 0;  // peak memory of the read above the baseline / the columns' own size
    double columnsMb = 0;
    double stats = 0;   // read + statistics per segment (arx stats --segments)
    double export_ = 0; // read + HDF5 export (arx export --format hdf5)
};

TRound Round(const fs::path& root, const std::string& dataPath) {
    TRound round;
    round.floor = ReadFileOnce(dataPath);
    {
        auto experiment = TExperiment::Open(root.string(), 1);
        TChannel& channel = experiment->Channels().front();
        const int64_t baselineKb = StatusKb("VmRSS:");
        ResetPeak();
        const double cpu = CpuSeconds();
        const auto start = TClock::now();
        const TChannelData& data = channel.Data();
        round.data = SecondsSince(start);
        round.dataCpu = CpuSeconds() - cpu;
        round.columnsMb = data.columns.size() * data.rowCount * 8 / 1e6;
        round.memory = (StatusKb("VmHWM:") - baselineKb) / 1e3 / round.columnsMb;
    }
    {
        const auto start = TClock::now();
        auto experiment = TExperiment::Open(root.string(), 1);
        TChannel& channel = experiment->Channels().front();
        const std::vector<TRangeStats> segments = TStatistics::Segments(channel);
        round.stats = SecondsSince(start);
        if (segments.size() != 5)
            std::fprintf(stderr, "%zu segments, not 5\n", segments.size());
    }
#ifdef NX_HAVE_HDF5
    {
        const std::string h5 = (root / "bench.h5").string();
        const auto start = TClock::now();
        auto experiment = TExperiment::Open(root.string(), 1);
        THdf5Export::Write(*experiment, {&experiment->Channels().front()}, -INFINITY, INFINITY, h5);
        round.export_ = SecondsSince(start);
        fs::remove(h5);
    }
#endif
    return round;
}

// Lowest, median and highest of the rounds' values.
void Summary(const char* what, std::vector<double> values, double target) {
    std::sort(values.begin(), values.end());
    std::printf("%-32s %6.2f  %6.2f  %6.2f   (target %.2f)\n", what, values.front(),
                values[values.size() / 2], values.back(), target);
}

// The measured part, in a process of its own so that the recording's memory does not hide the read's.
int Measure(const fs::path& root, int rounds) {
    const std::string dataPath = TExperiment::Open(root.string(), 1)->Channels().front().DataPath();
    ReadFileOnce(dataPath); // into the page cache
    std::printf("data file %.0f MB, %d rounds; seconds, and the ratio to the file read of the same round\n",
                fs::file_size(dataPath) / 1e6, rounds);
    std::printf("round  file read  channel.data (cpu)       stats+read        hdf5+read        memory\n");
    std::vector<double> data, stats, export_, memory;
    for (int i = 0; i < rounds; ++i) {
        const TRound r = Round(root, dataPath);
        std::printf("%5d  %8.3f  %6.3f %5.2fx (%5.2f)  %6.3f %5.2fx  %6.3f %5.2fx  %5.3f of %.0f MB\n", i + 1,
                    r.floor, r.data, r.data / r.floor, r.dataCpu, r.stats, r.stats / r.floor, r.export_,
                    r.export_ / r.floor, r.memory, r.columnsMb);
        std::fflush(stdout);
        data.push_back(r.data / r.floor);
        stats.push_back(r.stats / r.floor);
        export_.push_back(r.export_ / r.floor);
        memory.push_back(r.memory);
    }
    std::printf("\nx the file read                      min  median     max\n");
    Summary("channel.data", data, 2);
    Summary("stats --segments (read + stats)", stats, 2);
#ifdef NX_HAVE_HDF5
    Summary("export hdf5 (read + write)", export_, 3);
#endif
    Summary("peak memory / columns' size", memory, 1.10);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--measure")
        return Measure(argv[2], argc > 3 ? std::max(1, std::atoi(argv[3])) : 5);
    if (argc == 3 && std::string(argv[1]) == "--record") {
        // For the Python side (arx_bench.py): the archive is kept.
        fs::create_directories(argv[2]);
        Record(argv[2]);
        return 0;
    }
    std::random_device random;
    const fs::path root = fs::temp_directory_path() / ("nx-analysis-bench-" + std::to_string(random()));
    fs::create_directories(root);
    std::printf("recording %lld rows...\n", static_cast<long long>(Rows));
    std::fflush(stdout);
    Record(root.string());
    const std::string rounds = argc > 1 ? std::to_string(std::max(1, std::atoi(argv[1]))) : "5";
    const std::string command =
        std::string("\"") + argv[0] + "\" --measure \"" + root.string() + "\" " + rounds;
    const int result = std::system(command.c_str());
    fs::remove_all(root);
    return result == 0 ? 0 : 1;
}
