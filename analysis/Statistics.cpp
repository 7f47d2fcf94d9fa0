#include "Statistics.h"

#include "Eventline.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>

namespace {

// Sums of the values shifted by the first one (so that the variance keeps its digits when the values sit
// far from zero), with the extremes and their times.
struct TAccumulator {
    int64_t count = 0;
    double shift = 0, sum = 0, shiftedSquares = 0, squares = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    int64_t minRow = 0, maxRow = 0; // their times are looked up at the end, not read for every row

    void Add(double value, int64_t row) {
        if (count++ == 0)
            shift = value;
        const double shifted = value - shift;
        sum += shifted;
        shiftedSquares += shifted * shifted;
        squares += value * value;
        if (value < min) {
            min = value;
            minRow = row;
        }
        if (value > max) {
            max = value;
            maxRow = row;
        }
    }

    TQuantityStats Result(const TColumn& column, const TValues& time) const {
        TQuantityStats stats;
        stats.name = column.name;
        stats.unit = column.unit;
        stats.count = count;
        if (count == 0)
            return stats;
        stats.min = min;
        stats.minTime = time[static_cast<size_t>(minRow)];
        stats.max = max;
        stats.maxTime = time[static_cast<size_t>(maxRow)];
        const double n = static_cast<double>(count);
        stats.mean = shift + sum / n;
        stats.rms = std::sqrt(squares / n);
        stats.std = std::sqrt(std::max(0.0, (shiftedSquares - sum * sum / n) / n));
        return stats;
    }
};

bool InsidePause(const std::vector<std::pair<double, double>>& pauses, double t0, double t1) {
    for (const auto& pause : pauses)
        if (t0 >= pause.first && t1 <= pause.second && pause.second > pause.first)
            return true;
    return false;
}

// [first, last) of the rows with from <= t <= to; the times are taken to increase (the check says if not).
std::pair<int64_t, int64_t> RowsOf(const TValues& time, double from, double to) {
    const auto begin = std::lower_bound(time.begin(), time.end(), from);
    const auto end = std::upper_bound(begin, time.end(), to);
    return {begin - time.begin(), end - time.begin()};
}

// The columns one pass over a range reads, as plain arrays.
struct TRangeColumns {
    const double* time = nullptr;
    std::vector<const double*> quantities; // every column but time
    const double* torque = nullptr;        // with power and speed only for a torque channel
    const double* power = nullptr;
    const double* speed = nullptr;
};

// The step from row i to row i + 1 into the duration and (for a torque channel) the integrals, by the
// trapezoidal rule; a step that does not go forward or lies inside a pause is left out.
void Integrate(const TRangeColumns& c, const std::vector<std::pair<double, double>>& pauses, int64_t i,
               TRangeStats& stats) {
    const double t0 = c.time[i], t1 = c.time[i + 1];
    if (!(t1 > t0) || InsidePause(pauses, t0, t1))
        return;
    const double dt = t1 - t0;
    stats.duration += dt;
    if (!c.torque)
        return;
    const double p = (c.power[i] + c.power[i + 1]) * 0.5 * dt;
    const double n = (c.speed[i] + c.speed[i + 1]) * 0.5 * dt;
    if (std::isfinite(p))
        stats.energy += p;
    if (std::isfinite(n))
        stats.revolutions += n / 60;
}

// Every figure of the rows [first, last) in one pass over them.
void Pass(const TChannel& channel, const TChannelData& data, TRangeStats& stats, int64_t first,
          int64_t last) {
    TRangeColumns c;
    c.time = data.Time().data();
    for (size_t k = 1; k < data.columns.size(); ++k)
        c.quantities.push_back(data.columns[k].values.data());
    if (stats.torque) {
        c.torque = data.columns[1].values.data();
        c.power = data.Find("power")->values.data();
        c.speed = data.Find("speed")->values.data();
    }
    const std::vector<std::pair<double, double>> pauses = channel.Pauses();
    std::vector<TAccumulator> accumulators(c.quantities.size());
    double peak = 0;
    for (int64_t i = first; i < last; ++i) {
        for (size_t k = 0; k < c.quantities.size(); ++k) {
            const double value = c.quantities[k][i];
            if (!std::isnan(value))
                accumulators[k].Add(value, i);
        }
        if (i + 1 < last)
            Integrate(c, pauses, i, stats);
        if (c.torque && std::fabs(c.torque[i]) > std::fabs(peak)) {
            peak = c.torque[i];
            stats.peakTorqueTime = c.time[i];
        }
    }
    for (size_t k = 0; k < accumulators.size(); ++k)
        stats.quantities.push_back(accumulators[k].Result(data.columns[k + 1], data.Time()));
    if (stats.torque) {
        stats.peakTorque = peak;
        if (stats.duration > 0)
            stats.meanPower = stats.energy / stats.duration;
    }
}

// Rows from which the segments of a channel are worth threads of their own.
constexpr int64_t SideBySideRows = 1 << 16;
constexpr unsigned MaxThreads = 8;

// Runs task(0) .. task(count - 1), on several threads when `sideBySide`; the first exception is raised
// once all have ended.
void ForEach(size_t count, bool sideBySide, const std::function<void(size_t)>& task) {
    std::atomic<size_t> next{0};
    std::exception_ptr error;
    std::mutex errorLock;
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < count;) {
            try {
                task(i);
            } catch (...) {
                std::lock_guard<std::mutex> lock(errorLock);
                if (!error)
                    error = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    const size_t helpers =
        sideBySide ? std::min<size_t>(count, std::max(std::thread::hardware_concurrency(), 1u)) - 1 : 0;
    for (size_t k = 0; k < std::min<size_t>(helpers, MaxThreads - 1); ++k) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are do the work
        }
    }
    work();
    for (std::thread& thread : threads)
        thread.join();
    if (error)
        std::rethrow_exception(error);
}

std::string EventLabel(const TChannelEvent& event) {
    return std::to_string(event.number) + "-" + TEventLine::KindName(event.kind);
}

} // namespace

TRangeStats TStatistics::Range(const TChannel& channel, const TChannelData& data, double from, double to) {
    TRangeStats stats;
    stats.label = "range";
    stats.from = from;
    stats.to = to;
    stats.torque = channel.IsTorque() && data.Find("power") && data.Find("speed");
    const auto [first, last] = RowsOf(data.Time(), from, to);
    stats.firstRow = first;
    stats.rows = last - first;
    Pass(channel, data, stats, first, last);
    return stats;
}

std::vector<TRangeStats> TStatistics::Segments(const TChannel& channel, const TChannelData& data) {
    const std::vector<TChannelEvent>& events = channel.Events();
    if (events.size() < 2) {
        const double inf = std::numeric_limits<double>::infinity();
        std::vector<TRangeStats> segments = {Range(channel, data, -inf, inf)};
        segments.back().label = "all";
        return segments;
    }
    std::vector<TRangeStats> segments(events.size() - 1);
    // Each segment is a pass of its own over its rows, the same sums in the same order whichever thread
    // runs it: a long recording's segments are computed side by side.
    const bool sideBySide = data.rowCount >= SideBySideRows && segments.size() > 1;
    ForEach(segments.size(), sideBySide, [&](size_t i) {
        const TChannelEvent& begin = events[i];
        const TChannelEvent& end = events[i + 1];
        TRangeStats& stats = segments[i];
        if (begin.kind == EventPause && (end.kind == EventResume || end.kind == EventEnd)) {
            stats.paused = true;
            stats.from = begin.time;
            stats.to = end.time;
            stats.duration = end.time - begin.time;
        } else {
            stats = Range(channel, data, begin.time, end.time);
        }
        stats.label = EventLabel(begin) + " .. " + EventLabel(end);
    });
    return segments;
}
