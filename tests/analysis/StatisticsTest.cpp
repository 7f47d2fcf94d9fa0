// Statistics per segment and for a time range, against values the test computes from the rows it recorded.
#include "Statistics.h"
#include "Experiment.h"
#include "Recordedarchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <numbers>
#include <tuple>

using analysis_test::TRecordedArchive;
using analysis_test::TRow;

namespace {

// Compares the statistics of segments and time ranges with figures computed here by simple loops
// over the rows. The short known recording checks the results against values worked out from what
// was recorded; a long one, spanning several blocks of rows, checks that the different ways of
// computing agree to the last bit. Each way comes in two forms, from rows the channel keeps and
// from rows read just for the figures, and HasData tells which was used. The two forms therefore
// need experiments opened separately. Throughout, the step across the pause must not count towards
// duration or integrals.
const TRecordedArchive& Recorded() {
    static TRecordedArchive archive;
    return archive;
}

// The row before the pause: the step from it to the next row spans the pause.
constexpr int LastRowBeforePause = 199;

// The extremes start far outside the recorded values, so the first row replaces both and sets
// their times.
struct TExpectedQuantity {
    double min = 1e300, minTime = 0, max = -1e300, maxTime = 0, mean = 0, rms = 0, std = 0;
};

// Rows first..last inclusive of one quantity, computed the plain way: two passes.
TExpectedQuantity Expect(int first, int last, const std::function<double(const TRow&)>& value) {
    const std::vector<TRow>& rows = Recorded().rows;
    TExpectedQuantity e;
    double sum = 0, squares = 0;
    for (int i = first; i <= last; ++i) {
        const double v = value(rows[i]);
        sum += v;
        squares += v * v;
        // A strict comparison keeps the time of the first row when several share the extreme.
        if (v < e.min) {
            e.min = v;
            e.minTime = rows[i].time;
        }
        if (v > e.max) {
            e.max = v;
            e.maxTime = rows[i].time;
        }
    }
    const int n = last - first + 1;
    e.mean = sum / n;
    e.rms = std::sqrt(squares / n);
    // The second pass sums squared distances from the finished mean. This avoids subtracting two
    // large, nearly equal numbers, as the one-pass formula would.
    double deviation = 0;
    for (int i = first; i <= last; ++i)
        deviation += (value(rows[i]) - e.mean) * (value(rows[i]) - e.mean);
    // Divides by n, not n - 1: the values 1 and 3 have mean 2 and a deviation of 1.
    e.std = std::sqrt(deviation / n);
    return e;
}

// The trapezoidal integral over rows first..last, without the step across the pause.
double Integral(int first, int last, const std::function<double(const TRow&)>& value) {
    const std::vector<TRow>& rows = Recorded().rows;
    double sum = 0;
    // Each turn adds the step from row i to i + 1, so the loop ends before the last row and a
    // single row gives 0. Rows 0 to 99 have 99 steps, or 0.99 s.
    for (int i = first; i < last; ++i)
        if (i != LastRowBeforePause)
            sum += (value(rows[i]) + value(rows[i + 1])) / 2 * (rows[i + 1].time - rows[i].time);
    return sum;
}

// Checks one range of the known recording, with both row numbers inclusive. The torque flag
// selects the expected quantities and whether energy, revolutions and peak torque are checked.
void ExpectRange(const TRangeStats& stats, int first, int last, bool torque) {
    EXPECT_EQ(stats.firstRow, first);
    EXPECT_EQ(stats.rows, last - first + 1);
    // Integrating the constant 1 gives the duration without the pause. For rows 50 to 220 that is
    // 3.20 - 0.50 - 1.01 = 1.69 s.
    EXPECT_NEAR(stats.duration, Integral(first, last, [](const TRow&) { return 1.0; }), 1e-9);
    // The order matters, since results are matched by position: it is that of the channel's
    // columns after time.
    const std::vector<std::pair<std::string, std::function<double(const TRow&)>>> quantities =
        torque
            ? std::vector<std::pair<std::string, std::function<double(const TRow&)>>>{{"torque",
                                                                                       [](const TRow& r) {
                                                                                           return r.torque;
                                                                                       }},
                                                                                      {"speed",
                                                                                       [](const TRow& r) {
                                                                                           return r.speed;
                                                                                       }},
                                                                                      {"power",
                                                                                       [](const TRow& r) {
                                                                                           return r.power;
                                                                                       }},
                                                                                      {"temperature",
                                                                                       [](const TRow& r) {
                                                                                           return r
                                                                                               .temperature;
                                                                                       }}}
            : std::vector<std::pair<std::string, std::function<double(const TRow&)>>>{
                  {"force", [](const TRow& r) { return r.force; }},
                  {"temperature", [](const TRow& r) { return r.temperature; }}};
    ASSERT_EQ(stats.quantities.size(), quantities.size());
    for (size_t q = 0; q < quantities.size(); ++q) {
        const TQuantityStats& got = stats.quantities[q];
        SCOPED_TRACE(got.name);
        EXPECT_EQ(got.name, quantities[q].first);
        const TExpectedQuantity e = Expect(first, last, quantities[q].second);
        // The tolerance grows with the values but does not fall below 1e-9, so quantities near
        // zero are not held to an impossible bound.
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(e.max));
        EXPECT_EQ(got.count, last - first + 1);
        EXPECT_NEAR(got.min, e.min, tolerance);
        EXPECT_NEAR(got.minTime, e.minTime, 1e-12);
        EXPECT_NEAR(got.max, e.max, tolerance);
        EXPECT_NEAR(got.maxTime, e.maxTime, 1e-12);
        EXPECT_NEAR(got.mean, e.mean, tolerance);
        EXPECT_NEAR(got.rms, e.rms, tolerance);
        // The deviation can be small beside the values themselves, so their rounding weighs more
        // in it and the bound is wider.
        EXPECT_NEAR(got.std, e.std, 1e-7 * std::max(1.0, e.std));
    }
    EXPECT_EQ(stats.torque, torque);
    if (!torque)
        return;
    // Watts integrated over seconds give joules.
    const double energy = Integral(first, last, [](const TRow& r) { return r.power; });
    EXPECT_NEAR(stats.energy, energy, 1e-6 * std::fabs(energy));
    // Speed is per minute and time in seconds, hence the 60: 1500 rpm for 2 s is 50 revolutions.
    const double revolutions = Integral(first, last, [](const TRow& r) { return r.speed; }) / 60;
    EXPECT_NEAR(stats.revolutions, revolutions, 1e-9 * revolutions);
    // A single row has no duration and so no mean power.
    EXPECT_NEAR(stats.meanPower, stats.duration > 0 ? energy / stats.duration : 0, 1e-6 * std::fabs(energy));
    const std::vector<TRow>& rows = Recorded().rows;
    // The peak is the largest magnitude but keeps its sign: of 10 and -12 it would be -12. The end
    // is last + 1 because the iterator range excludes it.
    const auto peak = std::max_element(rows.begin() + first, rows.begin() + last + 1, [](auto& a, auto& b) {
        return std::fabs(a.torque) < std::fabs(b.torque);
    });
    EXPECT_DOUBLE_EQ(stats.peakTorque, peak->torque);
    EXPECT_DOUBLE_EQ(stats.peakTorqueTime, peak->time);
}

// The pause has no rows, which is written as a first row after the last one.
struct TSegment {
    const char* label;
    int first, last; // rows, inclusive; first > last for the pause
};

// An event's row belongs to the segments on both sides, so rows 99 and 249 appear twice and the
// segments' rows add up to 302 for 300 recorded. The pause shares none: 199 ends the segment
// before it and 200 starts the one after.
const TSegment Segments[] = {{"1-Start .. 2-Click", 0, 99},
                             {"2-Click .. 3-Pause", 99, 199},
                             {"3-Pause .. 4-Resume", 1, 0},
                             {"4-Resume .. 5-Click", 200, 249},
                             {"5-Click .. 6-End", 249, 299}};

} // namespace

// The figures from the kept rows, and computed while the rows are read without keeping them.
class StatisticsOfRows : public testing::TestWithParam<bool> {
protected:
    // True when the channel's data is loaded and passed in, false when the figures are computed
    // while reading.
    bool Kept() const { return GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(KeptAndScanned, StatisticsOfRows, testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Kept" : "Scanned"; });

TEST_P(StatisticsOfRows, PerSegmentOfEveryChannel) {
    // A new experiment starts without loaded rows; one reused from the other variant could already
    // hold them.
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    for (const TChannel& channel : experiment->Channels()) {
        SCOPED_TRACE("slot " + std::to_string(channel.Slot()));
        const std::vector<TRangeStats> segments =
            Kept() ? TStatistics::Segments(channel, channel.Data()) : TStatistics::Segments(channel);
        // Confirms the intended path was taken: the overload without data must not leave the rows
        // loaded in the channel.
        EXPECT_EQ(channel.HasData(), Kept());
        ASSERT_EQ(segments.size(), std::size(Segments));
        for (size_t s = 0; s < segments.size(); ++s) {
            SCOPED_TRACE(Segments[s].label);
            EXPECT_EQ(segments[s].label, Segments[s].label);
            // The pause is still listed as a segment, with its own length of 1.01 s but no rows or
            // energy.
            if (Segments[s].first > Segments[s].last) {
                EXPECT_TRUE(segments[s].paused);
                EXPECT_EQ(segments[s].rows, 0);
                EXPECT_NEAR(segments[s].duration, 3.00 - 1.99, 1e-9);
                EXPECT_EQ(segments[s].energy, 0);
                // ExpectRange needs at least one row, so it must not see the pause.
                continue;
            }
            EXPECT_FALSE(segments[s].paused);
            ExpectRange(segments[s], Segments[s].first, Segments[s].last, channel.IsTorque());
        }
    }
}

TEST_P(StatisticsOfRows, TimeRangeAcrossThePause) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const TChannel& torque = *experiment->Channel(1);
    // Gives both variants the same call, so the cases below need not know which one runs.
    const auto range = [&](double from, double to) {
        return Kept() ? TStatistics::Range(torque, torque.Data(), from, to)
                      : TStatistics::Range(torque, from, to);
    };
    struct TCase {
        double from, to;
        int first, last;
    };
    // Both ends are inclusive: 3.2 s is row 320 - 100 = 220. Ends between rows move inwards, 0.505
    // to row 51 and 3.195 to row 219. Ends beyond the recording take the whole table, and equal
    // ends on a row give that single row with no duration.
    const TCase cases[] = {
        {0.5, 3.2, 50, 220}, {0.505, 3.195, 51, 219}, {-1, 100, 0, 299}, {1.2, 1.2, 120, 120}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " .. " + std::to_string(c.to));
        ExpectRange(range(c.from, c.to), c.first, c.last, true);
    }
    // The range lies wholly inside the pause, where nothing was recorded.
    const TRangeStats empty = range(2.2, 2.8);
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.firstRow, 200); // where such rows would be
    EXPECT_EQ(empty.duration, 0);
    // The quantities are still listed for an empty range, with a count of 0.
    EXPECT_EQ(empty.quantities[0].count, 0);
}

// Every figure of a range, for comparisons to the last bit.
std::vector<double> Figures(const TRangeStats& r) {
    // The integer row numbers become doubles exactly at these sizes, so one vector comparison
    // covers everything. A NaN among the figures would make it fail, as NaN does not equal itself.
    // Labels are not included and are compared separately.
    std::vector<double> figures = {double(r.firstRow), double(r.rows), r.duration,   r.energy,
                                   r.revolutions,      r.meanPower,    r.peakTorque, r.peakTorqueTime};
    for (const TQuantityStats& q : r.quantities)
        figures.insert(figures.end(),
                       {double(q.count), q.min, q.minTime, q.max, q.maxTime, q.mean, q.rms, q.std});
    return figures;
}

// The figures of the rows with from <= t <= to of kept columns, summed the plain way, row after row; the
// step from the row before the pause to the one after it is left out.
void ExpectPlainSums(const TRangeStats& got, const TChannelData& data, double from, double to, double pause) {
    const TValues& time = data.Time();
    int64_t first = -1, last = -1;
    double duration = 0, energy = 0, revolutions = 0, peak = 0, peakTime = 0;
    for (int64_t i = 0; i < data.rowCount; ++i) {
        // Both bounds belong to the range, as in the statistics being checked.
        if (time[i] < from || time[i] > to)
            continue;
        first = first < 0 ? i : first;
        last = i;
        // Strictly greater keeps the first of equal peaks. Column 1 is the torque, the one after
        // time.
        if (std::fabs(data.columns[1].values[i]) > std::fabs(peak))
            std::tie(peak, peakTime) = std::make_pair(data.columns[1].values[i], time[i]);
        // The step leading to row i counts if its earlier row is in the range too. With from at
        // 10.5 s the step from 10.499 s is left out. The row before the pause is recognised by
        // exact equality, which works because the caller takes pause from this same time column.
        if (i == 0 || time[i - 1] < from || time[i - 1] == pause)
            continue;
        const double dt = time[i] - time[i - 1];
        duration += dt;
        energy += (data.Find("power")->values[i] + data.Find("power")->values[i - 1]) / 2 * dt;
        revolutions += (data.Find("speed")->values[i] + data.Find("speed")->values[i - 1]) / 2 * dt / 60;
    }
    // The iterators below start at first, so a range without rows has to stop here.
    ASSERT_GE(first, 0);
    EXPECT_EQ(got.firstRow, first);
    EXPECT_EQ(got.rows, last - first + 1);
    EXPECT_NEAR(got.duration, duration, 1e-9 * duration);
    EXPECT_NEAR(got.energy, energy, 1e-9 * std::fabs(energy));
    EXPECT_NEAR(got.revolutions, revolutions, 1e-9 * revolutions);
    // The peak and its time are picked from stored values, not calculated, so they must match
    // exactly.
    EXPECT_EQ(got.peakTorque, peak);
    EXPECT_EQ(got.peakTorqueTime, peakTime);
    // Column 0 is the time, so quantity q belongs to column q + 1.
    for (size_t q = 0; q + 1 < data.columns.size(); ++q) {
        const TValues& v = data.columns[q + 1].values;
        const TQuantityStats& g = got.quantities[q];
        SCOPED_TRACE(g.name);
        // The first row of each extreme.
        const auto min = std::min_element(v.begin() + first, v.begin() + last + 1);
        const auto max = std::max_element(v.begin() + first, v.begin() + last + 1);
        EXPECT_EQ(g.min, *min);
        EXPECT_EQ(g.minTime, time[size_t(min - v.begin())]);
        EXPECT_EQ(g.max, *max);
        EXPECT_EQ(g.maxTime, time[size_t(max - v.begin())]);
        double sum = 0, squares = 0, deviation = 0;
        for (int64_t i = first; i <= last; ++i)
            std::tie(sum, squares) = std::make_pair(sum + v[i], squares + v[i] * v[i]);
        const double n = double(last - first + 1), mean = sum / n;
        for (int64_t i = first; i <= last; ++i)
            deviation += (v[i] - mean) * (v[i] - mean);
        // The sums here run row after row, while the tested code may add in another order, so the
        // derived figures are compared within a tolerance and not to the last bit.
        EXPECT_NEAR(g.mean, mean, 1e-9 * std::max(1.0, std::fabs(*max)));
        EXPECT_NEAR(g.rms, std::sqrt(squares / n), 1e-9 * std::max(1.0, std::fabs(*max)));
        EXPECT_NEAR(g.std, std::sqrt(deviation / n), 1e-7 * std::max(1.0, std::sqrt(deviation / n)));
    }
}

// Rows of a recording of several blocks, with a pause from the last row of one block to the first of the
// next and events at a fifth and at half of the rows.
constexpr int LongRows = 200'000, LongPause = int(TTableSource::PartRows);

// Records one torque channel with averaging 1, so every sample becomes a row, 0.001 s after the
// one before except across the pause. The tests expect the pause as the third segment, which needs
// PartRows to lie between the events at rows 40,000 and 100,000.
void RecordLong(const std::string& folder) {
    DS_Saver* saver = DS_CreateDSaver("Long", folder.c_str(), "1000", 1, 0);
    const unsigned char torque[8] = {0x01, 0x10, 0x42, 0, 0, 1, 0, 0};
    DS_CreateChannel(saver, 1, torque, 1, 50, 3000, 20000, 1, 40.0f);
    // The events are numbered in the order they are sent, wherever the pause falls between the
    // others.
    int event = 1;
    DS_StartZapis(saver, event++);
    for (int i = 0; i < LongRows; ++i) {
        if (i == LongRows / 5 || i == LongRows / 2)
            DS_UstSobOperator(saver, event++);
        // Pause and resume are sent back to back, with no sample between them, so the pause falls
        // exactly on the border of two blocks.
        if (i == LongPause) {
            DS_PriostZapis(saver, event++);
            DS_ProdolZapis(saver, event++);
        }
        // After the pause the time runs 1000 rows ahead, making the step across it 1.001 s.
        const double t = (i < LongPause ? i : i + 1000) / 1000.0;
        // The torque swings through both signs, so the peak depends on magnitude and the energy
        // has negative parts. The different periods keep torque and speed from repeating together.
        const double m = 20 * std::sin(t / 7), n = 1500 + 500 * std::cos(t / 11);
        unsigned char record[57] = {};
        // The order is the one the recorder takes: time, base value, temperature, speed, power.
        // These five doubles fill the first 40 bytes of the record and the rest stays zero.
        const double values[5] = {t, m, 20 + t / 100, n, 2 * std::numbers::pi * n * m / 60};
        std::memcpy(record, values, sizeof values);
        DS_SaveToFile(saver, 1, record);
    }
    DS_StopZapis(saver, event++);
    DS_Close(saver);
}

// A recording long enough that its segments are computed side by side: every segment and the whole table
// the same to the last bit from the kept rows, on their own and while the rows are read for the figures
// alone, and as the rows' plain sums give them.
TEST(Statistics, LongRecordingKeptOrNotAsThePlainSums) {
    TScratchFolder root;
    RecordLong(root.Path());
    auto kept = TExperiment::Open(root.Path(), 1);
    const TChannel& channel = kept->Channels().front();
    const TChannelData& data = channel.Data();
    const double pauseTime = data.Time()[LongPause - 1];
    // A second opening of the same archive, because the first now holds its rows and could not
    // show that the scan leaves them unloaded.
    auto scanned = TExperiment::Open(root.Path(), 1);
    const std::vector<TRangeStats> segments = TStatistics::Segments(channel, data);
    const std::vector<TRangeStats> scannedSegments = TStatistics::Segments(scanned->Channels().front());
    EXPECT_FALSE(scanned->Channels().front().HasData());
    ASSERT_EQ(segments.size(), 5u);
    ASSERT_EQ(scannedSegments.size(), 5u);
    for (size_t s = 0; s < segments.size(); ++s) {
        SCOPED_TRACE(segments[s].label);
        EXPECT_EQ(segments[s].paused, s == 2);
        // Exact equality requires both paths to group and add the rows in the same way; a
        // different grouping would change the last bits.
        EXPECT_EQ(Figures(scannedSegments[s]), Figures(segments[s]));
        if (segments[s].paused)
            continue;
        // Event s starts segment s and the next event ends it, so six events bound the five
        // segments. A range between the two times must select the same rows as the segment.
        const double from = channel.Events()[s].time, to = channel.Events()[s + 1].time;
        EXPECT_EQ(Figures(TStatistics::Range(channel, data, from, to)), Figures(segments[s]));
        ExpectPlainSums(segments[s], data, from, to, pauseTime);
    }
    const double inf = std::numeric_limits<double>::infinity();
    const TRangeStats all = TStatistics::Range(channel, data, -inf, inf);
    EXPECT_EQ(Figures(TStatistics::Range(scanned->Channels().front(), -inf, inf)), Figures(all));
    // The whole table crosses the pause, so its duration and integrals must leave that one long
    // step out.
    ExpectPlainSums(all, data, -inf, inf, pauseTime);
}

// A range and the segments in one pass over rows not kept (and from kept rows) to the last bit as each on
// its own from the kept rows: ranges across blocks and the pause, within one block, before the first row
// and the whole table. The pass reports its progress up to every row.
TEST(Statistics, RangeAndSegmentsAsEachOnItsOwn) {
    TScratchFolder root;
    RecordLong(root.Path());
    auto kept = TExperiment::Open(root.Path(), 1);
    const TChannel& channel = kept->Channels().front();
    const TChannelData& data = channel.Data();
    // The reference is computed once from kept rows, since the segments do not depend on the
    // range.
    const std::vector<TRangeStats> segments = TStatistics::Segments(channel, data);
    const double inf = std::numeric_limits<double>::infinity();
    const std::pair<double, double> ranges[] = {
        {data.Time()[1000], data.Time()[150'000]}, {10.5, 12.25}, {-5, -1}, {-inf, inf}};
    for (const auto& [from, to] : ranges) {
        SCOPED_TRACE(std::to_string(from) + " .. " + std::to_string(to));
        const TRangeStats range = TStatistics::Range(channel, data, from, to);
        // Opened anew for every range, so the pass starts without rows left from an earlier one.
        auto scanned = TExperiment::Open(root.Path(), 1);
        // The starting values differ from the expected end, so a progress function that is not
        // called fails the test. Each call overwrites them, and what remains is the last report.
        int64_t done = 0, total = -1;
        const TRangeAndSegments both =
            TStatistics::RangeAndSegments(scanned->Channels().front(), from, to, [&](int64_t d, int64_t t) {
                std::tie(done, total) = {d, t};
            });
        EXPECT_FALSE(scanned->Channels().front().HasData());
        EXPECT_EQ(done, LongRows);
        EXPECT_EQ(total, LongRows);
        // The second entry uses the channel whose rows are already loaded, so the same checks
        // cover the combined call with and without kept rows.
        for (const TRangeAndSegments& got : {both, TStatistics::RangeAndSegments(channel, from, to)}) {
            EXPECT_EQ(got.range.label, "range");
            EXPECT_EQ(Figures(got.range), Figures(range));
            // The segments must be complete even when the range itself has no rows, as with -5 to
            // -1.
            ASSERT_EQ(got.segments.size(), segments.size());
            for (size_t s = 0; s < segments.size(); ++s) {
                EXPECT_EQ(got.segments[s].label, segments[s].label);
                EXPECT_EQ(got.segments[s].paused, segments[s].paused);
                EXPECT_EQ(Figures(got.segments[s]), Figures(segments[s]));
            }
        }
    }
    // What the progress raises ends the pass and is raised on (the viewer's cancel).
    struct TStop {};
    // A channel without loaded rows, so that the pass has to read them and there is reading to
    // interrupt.
    auto scanned = TExperiment::Open(root.Path(), 1);
    EXPECT_THROW(TStatistics::RangeAndSegments(scanned->Channels().front(), -inf, inf,
                                               [](int64_t done, int64_t) {
                                                   // Waits until some rows are done, so the exception
                                                   // interrupts a pass under way and not its start.
                                                   // TStop is a local type that nothing else can throw,
                                                   // so catching it shows that the callback's own
                                                   // exception came through.
                                                   if (done > 0)
                                                       throw TStop();
                                               }),
                 TStop);
}
