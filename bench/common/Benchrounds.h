// Runs a benchmark program's registered benchmarks in rounds, every peer once per round in the order of
// registration, and prints each figure and each ratio as the median of the rounds with its range. A ratio
// is always taken between runs of the same round, so a change of the machine's load between rounds moves
// both sides of it. Every benchmark warms up the same way (set where it is registered).
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

class TBenchRounds : public benchmark::ConsoleReporter {
public:
    // Takes "--rounds=N" (default 5) out of the arguments and hands the rest to the benchmark library.
    TBenchRounds(int& argc, char** argv);

    // Runs every registered benchmark once per round.
    void RunRounds();

    // The figures of every round: "<name>" (the benchmark's function name, then "/" and its arguments if it
    // has any) is the real time of one iteration in nanoseconds, "<name>:<counter>" a counter's value.
    const std::vector<double>& Figure(const std::string& key) const;

    // "label: median (min-max) unit", the figure multiplied by `scale`.
    void PrintFigure(const char* label, const std::string& key, double scale, const char* unit) const;
    // The ratio of two figures per round, its median and range, and in how many rounds it met the target:
    // at least `target` when `atLeast`, else at most.
    void PrintRatio(const char* label, const std::string& key, const std::string& peerKey, bool atLeast,
                    double target) const;

    void ReportRuns(const std::vector<Run>& runs) override;

private:
    int rounds_ = 5;
    std::map<std::string, std::vector<double>> figures_;
};
