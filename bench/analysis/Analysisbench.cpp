// A torque channel of 10,000,000 rows recorded through the library: reading it into columns (what the
// Python module's channel.data hands to numpy), statistics per segment and the HDF5 export, each against
// one sequential read of the data file from the page cache in the same run; and the peak memory of the
// read against the columns' own size.
#include "Experiment.h"
#include "Statistics.h"
#ifdef NX_HAVE_HDF5
#include "Hdf5export.h"
#endif
#include "nexolink.h"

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

// Resident memory from the kernel's status file, in KiB; the peak can be reset through clear_refs.
int64_t StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field)));
    return 0;
}

void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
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

// The measured part, in a process of its own so that the recording's memory does not hide the read's.
int Measure(const fs::path& root) {
    auto experiment = TExperiment::Open(root.string(), 1);
    TChannel& channel = experiment->Channels().front();
    ReadFileOnce(channel.DataPath()); // into the page cache
    const double floor = ReadFileOnce(channel.DataPath());
    std::printf("data file %.0f MB, one sequential read %.3f s\n", fs::file_size(channel.DataPath()) / 1e6,
                floor);

    const int64_t baselineKb = StatusKb("VmRSS:");
    ResetPeak();
    auto start = TClock::now();
    const TChannelData& data = channel.Data();
    const double read = SecondsSince(start);
    const int64_t peakKb = StatusKb("VmHWM:");
    const double columnsMb = data.columns.size() * data.rowCount * 8 / 1e6;
    std::printf("rows into columns (channel.data): %.3f s = %.2f x the file read (target 2)\n", read,
                read / floor);
    std::printf("memory: %.0f MB above the baseline for %.0f MB of columns = %.3f (target 1.10)\n",
                (peakKb - baselineKb) / 1e3, columnsMb, (peakKb - baselineKb) / 1e3 / columnsMb);

    start = TClock::now();
    const std::vector<TRangeStats> segments = TStatistics::Segments(channel, data);
    const double stats = SecondsSince(start);
    std::printf(
        "statistics of %zu segments on the columns: %.3f s; with the read %.3f s = %.2f x (target 2)\n",
        segments.size(), stats, read + stats, (read + stats) / floor);
#ifdef NX_HAVE_HDF5
    const std::string h5 = (root / "bench.h5").string();
    start = TClock::now();
    THdf5Export::Write(*experiment, {&channel}, -INFINITY, INFINITY, h5);
    const double write = SecondsSince(start);
    std::printf("HDF5 export of the columns: %.3f s; with the read %.3f s = %.2f x (target 3)\n", write,
                read + write, (read + write) / floor);
#endif
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--measure")
        return Measure(argv[2]);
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
    const std::string command = std::string("\"") + argv[0] + "\" --measure \"" + root.string() + "\"";
    const int result = std::system(command.c_str());
    fs::remove_all(root);
    return result == 0 ? 0 : 1;
}
