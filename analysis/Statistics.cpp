#include "Statistics.h"

#include "Eventline.h"
#include "Processors.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <tuple>

namespace {

using TPauses = std::vector<std::pair<double, double>>;

// Sums of the values shifted by the first one (so that the variance keeps its digits when the values sit
// far from zero), with the extremes and their times.
struct TAccumulator {
    int64_t count = 0;
    double shift = 0, sum = 0, shiftedSquares = 0, squares = 0;
    double min = std::numeric_limits<double>::infinity();
    double max = -std::numeric_limits<double>::infinity();
    double minTime = 0, maxTime = 0;

    void Add(double value, double time) {
        if (count++ == 0)
            shift = value;
        const double shifted = value - shift;
        sum += shifted;
        shiftedSquares += shifted * shifted;
        squares += value * value;
        if (value < min) {
            min = value;
            minTime = time;
        }
        if (value > max) {
            max = value;
            maxTime = time;
        }
    }

    // Adds the sums of the rows that follow this accumulator's, shifted to this one's shift.
    void Merge(const TAccumulator& next) {
        if (next.count == 0)
            return;
        if (count == 0) {
            *this = next;
            return;
        }
        const double d = next.shift - shift;
        const double n = static_cast<double>(next.count);
        count += next.count;
        sum += next.sum + n * d;
        shiftedSquares += next.shiftedSquares + 2 * d * next.sum + n * d * d;
        squares += next.squares;
        if (next.min < min) {
            min = next.min;
            minTime = next.minTime;
        }
        if (next.max > max) {
            max = next.max;
            maxTime = next.maxTime;
        }
    }

    TQuantityStats Result(const TColumn& column) const {
        TQuantityStats stats;
        stats.name = column.name;
        stats.unit = column.unit;
        stats.count = count;
        if (count == 0)
            return stats;
        stats.min = min;
        stats.minTime = minTime;
        stats.max = max;
        stats.maxTime = maxTime;
        const double n = static_cast<double>(count);
        stats.mean = shift + sum / n;
        stats.rms = std::sqrt(squares / n);
        stats.std = std::sqrt(std::max(0.0, (shiftedSquares - sum * sum / n) / n));
        return stats;
    }
};

bool InsidePause(const TPauses& pauses, double t0, double t1) {
    for (const auto& pause : pauses)
        if (t0 >= pause.first && t1 <= pause.second && pause.second > pause.first)
            return true;
    return false;
}

// The time, power and speed of a row (power and speed 0 outside a torque channel).
struct TStepRow {
    double time = 0, power = 0, speed = 0;
};

// The running integrals of a run of rows.
struct TIntegrals {
    double duration = 0, energy = 0, revolutions = 0;

    // The step from row a to the row b after it, by the trapezoidal rule; a step that does not go forward
    // or lies inside a pause is left out.
    void Step(const TStepRow& a, const TStepRow& b, const TPauses& pauses) {
        if (!(b.time > a.time) || InsidePause(pauses, a.time, b.time))
            return;
        const double dt = b.time - a.time;
        duration += dt;
        const double p = (a.power + b.power) * 0.5 * dt;
        const double n = (a.speed + b.speed) * 0.5 * dt;
        if (std::isfinite(p))
            energy += p;
        if (std::isfinite(n))
            revolutions += n / 60;
    }
};

// The columns of a run of rows as plain arrays, the run's first row at index 0.
struct TRangeColumns {
    const double* time = nullptr;
    std::vector<const double*> quantities; // every column but time
    const double* torque = nullptr;        // with power and speed only for a torque channel
    const double* power = nullptr;
    const double* speed = nullptr;

    TRangeColumns(const std::vector<TColumn>& columns, const std::vector<const double*>& values,
                  bool torque) {
        time = values.front();
        quantities.assign(values.begin() + 1, values.end());
        for (size_t k = 0; torque && k < columns.size(); ++k) {
            if (columns[k].name == "power")
                power = values[k];
            else if (columns[k].name == "speed")
                speed = values[k];
        }
        if (power && speed)
            this->torque = values[1];
    }

    TStepRow Row(int64_t i) const { return {time[i], torque ? power[i] : 0, torque ? speed[i] : 0}; }
};

// The figures of the rows of one block of the table (the rows of a part of TTableSource's pass) that lie in
// a range. Every figure of a range is summed block by block, and the blocks' sums in their order, so a range
// gives the same figures from kept columns and from the parts of a pass.
struct TBlock {
    int64_t before = 0; // rows of the block before the range
    int64_t first = 0;  // the block's first row in the range, and how many it has there
    int64_t rows = 0;
    std::vector<TAccumulator> quantities;
    TIntegrals integrals;
    double peak = 0, peakTime = 0;
    TStepRow head, tail; // the first and last row in the range, for the steps to the blocks beside it

    // The rows of the block at c's indices [begin, end) (its row `first` at index 0) with from <= t <= to;
    // the times are taken to increase (the check says if not).
    TBlock(const TRangeColumns& c, int64_t first, int64_t begin, int64_t end, double from, double to,
           const TPauses& pauses)
        : quantities(c.quantities.size()) {
        const int64_t lo = std::lower_bound(c.time + begin, c.time + end, from) - c.time;
        const int64_t hi = std::upper_bound(c.time + lo, c.time + end, to) - c.time;
        before = lo - begin;
        this->first = first + lo;
        rows = hi - lo;
        if (rows == 0)
            return;
        head = c.Row(lo);
        tail = c.Row(hi - 1);
        // A column at a time, each figure's sums held in registers through its loop.
        for (size_t k = 0; k < c.quantities.size(); ++k)
            quantities[k] = Accumulate(c.quantities[k], c.time, lo, hi);
        TIntegrals sums;
        for (int64_t i = lo; i + 1 < hi; ++i)
            sums.Step(c.Row(i), c.Row(i + 1), pauses);
        integrals = sums;
        if (c.torque)
            std::tie(peak, peakTime) = Peak(c.torque, c.time, lo, hi);
    }

    static TAccumulator Accumulate(const double* values, const double* time, int64_t lo, int64_t hi) {
        TAccumulator sums;
        for (int64_t i = lo; i < hi; ++i)
            if (!std::isnan(values[i]))
                sums.Add(values[i], time[i]);
        return sums;
    }

    // The value of largest magnitude (the first of them, 0 for none but zeros) and its time.
    static std::pair<double, double> Peak(const double* values, const double* time, int64_t lo, int64_t hi) {
        double peak = 0, peakTime = 0;
        for (int64_t i = lo; i < hi; ++i)
            if (std::fabs(values[i]) > std::fabs(peak)) {
                peak = values[i];
                peakTime = time[i];
            }
        return {peak, peakTime};
    }
};

// A range's figures from its blocks in row order.
class TRangeSums {
public:
    TRangeSums(TRangeStats& stats, size_t quantities) : stats_(stats), quantities_(quantities) {}

    void Add(const TBlock& block, const TPauses& pauses) {
        stats_.firstRow += stats_.rows == 0 ? block.before : 0;
        if (block.rows == 0)
            return;
        if (stats_.rows == 0)
            stats_.firstRow = block.first;
        else if (last_ + 1 == block.first)
            integrals_.Step(tail_, block.head, pauses);
        stats_.rows += block.rows;
        integrals_.duration += block.integrals.duration;
        integrals_.energy += block.integrals.energy;
        integrals_.revolutions += block.integrals.revolutions;
        for (size_t k = 0; k < quantities_.size(); ++k)
            quantities_[k].Merge(block.quantities[k]);
        if (std::fabs(block.peak) > std::fabs(peak_)) {
            peak_ = block.peak;
            peakTime_ = block.peakTime;
        }
        last_ = block.first + block.rows - 1;
        tail_ = block.tail;
    }

    void Finish(const std::vector<TColumn>& columns) {
        for (size_t k = 0; k < quantities_.size(); ++k)
            stats_.quantities.push_back(quantities_[k].Result(columns[k + 1]));
        stats_.duration = integrals_.duration;
        if (stats_.torque) {
            stats_.energy = integrals_.energy;
            stats_.revolutions = integrals_.revolutions;
            stats_.peakTorque = peak_;
            stats_.peakTorqueTime = peakTime_;
            if (stats_.duration > 0)
                stats_.meanPower = stats_.energy / stats_.duration;
        }
    }

private:
    TRangeStats& stats_;
    std::vector<TAccumulator> quantities_;
    TIntegrals integrals_;
    double peak_ = 0, peakTime_ = 0;
    int64_t last_ = -1;
    TStepRow tail_;
};

bool IsTorque(const TChannel& channel, const std::vector<TColumn>& columns) {
    bool power = false, speed = false;
    for (const TColumn& column : columns) {
        power = power || column.name == "power";
        speed = speed || column.name == "speed";
    }
    return channel.IsTorque() && power && speed;
}

// Rows from which a pass over kept columns is worth threads of its own.
constexpr int64_t SideBySideRows = 1 << 16;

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
    const size_t helpers = sideBySide && count > 1 ? std::min<size_t>(count, ParallelThreads()) - 1 : 0;
    for (size_t k = 0; k < helpers; ++k) {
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

// Every figure of the ranges of kept columns, from blocks of the rows that are summed in their order, so
// that a range's figures are the same whichever threads computed its blocks. With as many ranges as
// threads each range is summed on a thread of its own; with fewer, the blocks of all of them are computed
// side by side first.
void Pass(const TChannel& channel, const TChannelData& data, const std::vector<TRangeStats*>& ranges) {
    const bool torque = IsTorque(channel, data.columns);
    std::vector<const double*> values;
    for (const TColumn& column : data.columns)
        values.push_back(column.values.data());
    const TRangeColumns c(data.columns, values, torque);
    const TPauses pauses = channel.Pauses();
    const size_t blocks = size_t((data.rowCount + TTableSource::PartRows - 1) / TTableSource::PartRows);
    auto blockOf = [&](const TRangeStats& range, size_t k) {
        const int64_t begin = int64_t(k) * TTableSource::PartRows;
        return TBlock(c, 0, begin, std::min(data.rowCount, begin + TTableSource::PartRows), range.from,
                      range.to, pauses);
    };
    auto sum = [&](TRangeStats& range, const auto& block) {
        range.torque = torque;
        TRangeSums sums(range, data.columns.size() - 1);
        for (size_t k = 0; k < blocks; ++k)
            sums.Add(block(k), pauses);
        sums.Finish(data.columns);
    };
    const bool sideBySide = data.rowCount >= SideBySideRows;
    if (!sideBySide || ranges.size() >= size_t(ParallelThreads())) {
        ForEach(ranges.size(), sideBySide,
                [&](size_t r) { sum(*ranges[r], [&](size_t k) { return blockOf(*ranges[r], k); }); });
        return;
    }
    std::vector<std::optional<TBlock>> parts(ranges.size() * blocks);
    ForEach(parts.size(), true,
            [&](size_t i) { parts[i].emplace(blockOf(*ranges[i / blocks], i % blocks)); });
    for (size_t r = 0; r < ranges.size(); ++r)
        sum(*ranges[r], [&](size_t k) -> const TBlock& { return *parts[r * blocks + k]; });
}

std::string EventLabel(const TChannelEvent& event) {
    return std::to_string(event.number) + "-" + TEventLine::KindName(event.kind);
}

// The segments between consecutive events with their labels and times; a segment from a Pause to its
// Resume is complete already, the others' figures are left to compute.
std::vector<TRangeStats> SegmentsOf(const std::vector<TChannelEvent>& events) {
    std::vector<TRangeStats> segments(events.size() - 1);
    for (size_t i = 0; i + 1 < events.size(); ++i) {
        const TChannelEvent& begin = events[i];
        const TChannelEvent& end = events[i + 1];
        TRangeStats& stats = segments[i];
        stats.label = EventLabel(begin) + " .. " + EventLabel(end);
        stats.from = begin.time;
        stats.to = end.time;
        if (begin.kind == EventPause && (end.kind == EventResume || end.kind == EventEnd)) {
            stats.paused = true;
            stats.duration = end.time - begin.time;
        }
    }
    return segments;
}

TRangeStats RangeOf(double from, double to) {
    TRangeStats stats;
    stats.label = "range";
    stats.from = from;
    stats.to = to;
    return stats;
}

// The segments of the events as SegmentsOf gives them, or the whole table ("all") when there are fewer than
// two events.
std::vector<TRangeStats> SegmentsToCompute(const std::vector<TChannelEvent>& events) {
    if (events.size() >= 2)
        return SegmentsOf(events);
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<TRangeStats> segments = {RangeOf(-inf, inf)};
    segments.back().label = "all";
    return segments;
}

// The segments whose figures are left to compute: all but those of a pause.
std::vector<TRangeStats*> Unpaused(std::vector<TRangeStats>& segments) {
    std::vector<TRangeStats*> ranges;
    for (TRangeStats& stats : segments)
        if (!stats.paused)
            ranges.push_back(&stats);
    return ranges;
}

// The figures of the ranges computed part by part while a pass reads the channel's rows, keeping none.
void Scan(const TChannel& channel, const std::vector<TRangeStats*>& ranges,
          const TTableSource::TProgress& progress) {
    const TPauses pauses = channel.Pauses();
    std::mutex lock;
    std::map<int64_t, std::vector<TBlock>> parts; // each part's blocks of the ranges, by its first row
    const TChannelData data = channel.Scan(
        [&](const TTableSource::TPartRows& part) {
            const TRangeColumns c(*part.columns, part.values, IsTorque(channel, *part.columns));
            std::vector<TBlock> blocks;
            for (const TRangeStats* range : ranges)
                blocks.emplace_back(c, part.first, 0, part.last - part.first, range->from, range->to, pauses);
            std::lock_guard<std::mutex> guard(lock);
            parts.emplace(part.first, std::move(blocks));
        },
        progress);
    for (size_t i = 0; i < ranges.size(); ++i) {
        ranges[i]->torque = IsTorque(channel, data.columns);
        TRangeSums sums(*ranges[i], data.columns.size() - 1);
        for (const auto& part : parts)
            sums.Add(part.second[i], pauses);
        sums.Finish(data.columns);
    }
}

} // namespace

TRangeStats TStatistics::Range(const TChannel& channel, const TChannelData& data, double from, double to) {
    TRangeStats stats = RangeOf(from, to);
    Pass(channel, data, {&stats});
    return stats;
}

std::vector<TRangeStats> TStatistics::Segments(const TChannel& channel, const TChannelData& data) {
    std::vector<TRangeStats> segments = SegmentsToCompute(channel.Events());
    Pass(channel, data, Unpaused(segments));
    return segments;
}

TRangeStats TStatistics::Range(const TChannel& channel, double from, double to,
                               const TTableSource::TProgress& progress) {
    if (channel.HasData())
        return Range(channel, channel.Data(), from, to);
    TRangeStats stats = RangeOf(from, to);
    Scan(channel, {&stats}, progress);
    return stats;
}

std::vector<TRangeStats> TStatistics::Segments(const TChannel& channel,
                                               const TTableSource::TProgress& progress) {
    if (channel.HasData())
        return Segments(channel, channel.Data());
    std::vector<TRangeStats> segments = SegmentsToCompute(channel.Events());
    Scan(channel, Unpaused(segments), progress);
    return segments;
}

TRangeAndSegments TStatistics::RangeAndSegments(const TChannel& channel, double from, double to,
                                                const TTableSource::TProgress& progress) {
    if (channel.HasData())
        return {Range(channel, channel.Data(), from, to), Segments(channel, channel.Data())};
    TRangeAndSegments stats{RangeOf(from, to), SegmentsToCompute(channel.Events())};
    std::vector<TRangeStats*> ranges = Unpaused(stats.segments);
    ranges.push_back(&stats.range);
    Scan(channel, ranges, progress);
    return stats;
}
