// Times a call of a few nanoseconds in batches: every iteration of the benchmark is one batch of `batch`
// calls, timed by hand. The counter "mean_ns" is the mean call; "median_ns" is the median batch per call: it
// leaves out the batches that the scheduler or a rare slow call interrupted, which on a busy machine decide
// the mean.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

// `between` runs after every batch, outside the timing.
template <typename Call, typename Between>
void TimeInBatches(benchmark::State& state, int batch, Call&& call, Between&& between) {
    std::vector<double> batches;
    batches.reserve(1 << 20);
    double total = 0;
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < batch; ++i)
            call();
        const auto end = std::chrono::steady_clock::now();
        const double nanoseconds = std::chrono::duration<double, std::nano>(end - begin).count();
        state.SetIterationTime(nanoseconds * 1e-9);
        total += nanoseconds;
        if (batches.size() < batches.capacity())
            batches.push_back(nanoseconds);
        between();
    }
    if (batches.empty())
        return;
    state.counters["mean_ns"] = total / static_cast<double>(state.iterations()) / batch;
    std::nth_element(batches.begin(), batches.begin() + batches.size() / 2, batches.end());
    state.counters["median_ns"] = batches[batches.size() / 2] / batch;
}

template <typename Call> void TimeInBatches(benchmark::State& state, int batch, Call&& call) {
    TimeInBatches(state, batch, call, [] {});
}
