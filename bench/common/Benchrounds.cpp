/*
 * Runs the registered benchmarks several times with this object as their reporter, and condenses
 * the results into medians and ranges. The constructor must come first, as it takes the number of
 * rounds and initializes the library. RunRounds then makes the library call ReportRuns, which
 * files each figure under a text key in figures_. The print methods read from there, so they have
 * values only after the rounds.
 */
#include "Benchrounds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct TSpread {
    double median = 0, low = 0, high = 0;
};

// Takes a copy because it sorts. An even count averages the two middle values: 4, 1, 3, 2 gives
// median 2.5, low 1 and high 4. No values give three zeros.
TSpread SpreadOf(std::vector<double> values) {
    TSpread spread;
    if (values.empty())
        return spread;
    std::sort(values.begin(), values.end());
    spread.low = values.front();
    spread.high = values.back();
    const size_t middle = values.size() / 2;
    spread.median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return spread;
}

// The library reports the time in the unit the benchmark chose; one common unit keeps figures
// comparable, so 2 microseconds become 2000.
double Nanoseconds(const benchmark::BenchmarkReporter::Run& run) {
    switch (run.time_unit) {
    case benchmark::kSecond:
        return run.GetAdjustedRealTime() * 1e9;
    case benchmark::kMillisecond:
        return run.GetAdjustedRealTime() * 1e6;
    case benchmark::kMicrosecond:
        return run.GetAdjustedRealTime() * 1e3;
    default:
        return run.GetAdjustedRealTime();
    }
}

} // namespace

TBenchRounds::TBenchRounds(int& argc, char** argv) {
    const char* option = "--rounds=";
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        // This option is taken out of argv before the library parses the rest. Text that is not a
        // number counts as 0 and is raised to one round.
        if (std::strncmp(argv[i], option, std::strlen(option)) == 0)
            rounds_ = std::max(1, std::atoi(argv[i] + std::strlen(option)));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
    benchmark::Initialize(&argc, argv);
}

void TBenchRounds::RunRounds() {
    for (int round = 1; round <= rounds_; ++round) {
        std::printf("\n==== round %d of %d\n", round, rounds_);
        std::fflush(stdout);
        benchmark::RunSpecifiedBenchmarks(this);
    }
    std::printf("\n==== median (min-max) over %d rounds\n", rounds_);
}

const std::vector<double>& TBenchRounds::Figure(const std::string& key) const {
    // Static, so that the reference returned for an unknown key stays valid after the call.
    static const std::vector<double> none;
    auto found = figures_.find(key);
    return found == figures_.end() ? none : found->second;
}

void TBenchRounds::PrintFigure(const char* label, const std::string& key, double scale,
                               const char* unit) const {
    std::vector<double> values = Figure(key);
    for (double& value : values)
        value *= scale;
    const TSpread spread = SpreadOf(values);
    std::printf("  %-52s %10.2f (%.2f-%.2f) %s\n", label, spread.median, spread.low, spread.high, unit);
}

void TBenchRounds::PrintRatio(const char* label, const std::string& key, const std::string& peerKey,
                              bool atLeast, double target) const {
    const std::vector<double>& ours = Figure(key);
    const std::vector<double>& peer = Figure(peerKey);
    std::vector<double> ratios;
    // Values are paired by position, the first with the first, and a peer value of 0 is left out.
    // Ours 10, 12 against 5, 4 gives ratios 2 and 3; with atLeast and a target of 2.5, one of two
    // rounds meets it.
    for (size_t i = 0; i < ours.size() && i < peer.size(); ++i)
        if (peer[i] > 0)
            ratios.push_back(ours[i] / peer[i]);
    const auto met = std::count_if(ratios.begin(), ratios.end(),
                                   [&](double ratio) { return atLeast ? ratio >= target : ratio <= target; });
    const TSpread spread = SpreadOf(ratios);
    std::printf("  %-52s %10.2f (%.2f-%.2f)", label, spread.median, spread.low, spread.high);
    if (target > 0)
        std::printf(", target %s %.1f met in %d of %zu rounds", atLeast ? ">=" : "<=", target,
                    static_cast<int>(met), ratios.size());
    std::printf("\n");
}

void TBenchRounds::ReportRuns(const std::vector<Run>& runs) {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregates such as a mean over repetitions would count the same measurements twice.
        if (run.run_type != Run::RT_Iteration || run.error_occurred)
            continue;
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty())
            name += "/" + run.run_name.args;
        figures_[name].push_back(Nanoseconds(run));
        // Counters get the benchmark's key plus a colon and their name, as in "Read/64:mean_ns",
        // and are stored without unit conversion.
        for (const auto& [counter, value] : run.counters)
            figures_[name + ":" + counter].push_back(value.value);
    }
}
