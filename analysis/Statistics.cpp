#include "Statistics.h"

#include "Eventline.h"

#include <algorithm>
#include <cmath>
#include <limits>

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

void Integrate(const TChannel& channel, const TChannelData& data, TRangeStats& stats, int64_t first,
               int64_t last) {
    const TValues& time = data.Time();
    const TColumn* power = data.Find("power");
    const TColumn* speed = data.Find("speed");
    const std::vector<std::pair<double, double>> pauses = channel.Pauses();
    for (int64_t i = first; i + 1 < last; ++i) {
        const double t0 = time[i], t1 = time[i + 1];
        if (!(t1 > t0) || InsidePause(pauses, t0, t1))
            continue;
        const double dt = t1 - t0;
        stats.duration += dt;
        if (!stats.torque)
            continue;
        const double p = (power->values[i] + power->values[i + 1]) * 0.5 * dt;
        const double n = (speed->values[i] + speed->values[i + 1]) * 0.5 * dt;
        if (std::isfinite(p))
            stats.energy += p;
        if (std::isfinite(n))
            stats.revolutions += n / 60;
    }
    if (stats.torque && stats.duration > 0)
        stats.meanPower = stats.energy / stats.duration;
}

void PeakTorque(const TChannelData& data, TRangeStats& stats, int64_t first, int64_t last) {
    const TValues& torque = data.columns[1].values;
    double peak = 0;
    for (int64_t i = first; i < last; ++i)
        if (std::fabs(torque[i]) > std::fabs(peak)) {
            peak = torque[i];
            stats.peakTorqueTime = data.Time()[i];
        }
    stats.peakTorque = peak;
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
    const TValues& time = data.Time();
    for (size_t c = 1; c < data.columns.size(); ++c) {
        TAccumulator accumulator;
        const TValues& values = data.columns[c].values;
        for (int64_t i = first; i < last; ++i)
            if (!std::isnan(values[i]))
                accumulator.Add(values[i], i);
        stats.quantities.push_back(accumulator.Result(data.columns[c], time));
    }
    Integrate(channel, data, stats, first, last);
    if (stats.torque)
        PeakTorque(data, stats, first, last);
    return stats;
}

std::vector<TRangeStats> TStatistics::Segments(const TChannel& channel, const TChannelData& data) {
    const std::vector<TChannelEvent>& events = channel.Events();
    std::vector<TRangeStats> segments;
    if (events.size() < 2) {
        const double inf = std::numeric_limits<double>::infinity();
        segments.push_back(Range(channel, data, -inf, inf));
        segments.back().label = "all";
        return segments;
    }
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        const TChannelEvent& begin = events[i];
        const TChannelEvent& end = events[i + 1];
        TRangeStats stats;
        if (begin.kind == EventPause && (end.kind == EventResume || end.kind == EventEnd)) {
            stats.paused = true;
            stats.from = begin.time;
            stats.to = end.time;
            stats.duration = end.time - begin.time;
        } else {
            stats = Range(channel, data, begin.time, end.time);
        }
        stats.label = EventLabel(begin) + " .. " + EventLabel(end);
        segments.push_back(std::move(stats));
    }
    return segments;
}
