// Statistics per segment and for a time range, against values the test computes from the rows it recorded.
#include "Statistics.h"
#include "Experiment.h"
#include "Recordedarchive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <tuple>

using analysis_test::TRecordedArchive;
using analysis_test::TRow;

namespace {

const TRecordedArchive& Recorded() {
    static TRecordedArchive archive;
    return archive;
}

// The row before the pause: the step from it to the next row spans the pause.
constexpr int LastRowBeforePause = 199;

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
    double deviation = 0;
    for (int i = first; i <= last; ++i)
        deviation += (value(rows[i]) - e.mean) * (value(rows[i]) - e.mean);
    e.std = std::sqrt(deviation / n);
    return e;
}

// The trapezoidal integral over rows first..last, without the step across the pause.
double Integral(int first, int last, const std::function<double(const TRow&)>& value) {
    const std::vector<TRow>& rows = Recorded().rows;
    double sum = 0;
    for (int i = first; i < last; ++i)
        if (i != LastRowBeforePause)
            sum += (value(rows[i]) + value(rows[i + 1])) / 2 * (rows[i + 1].time - rows[i].time);
    return sum;
}

void ExpectRange(const TRangeStats& stats, int first, int last, bool torque) {
    EXPECT_EQ(stats.firstRow, first);
    EXPECT_EQ(stats.rows, last - first + 1);
    EXPECT_NEAR(stats.duration, Integral(first, last, [](const TRow&) { return 1.0; }), 1e-9);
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
        const double tolerance = 1e-9 * std::max(1.0, std::fabs(e.max));
        EXPECT_EQ(got.count, last - first + 1);
        EXPECT_NEAR(got.min, e.min, tolerance);
        EXPECT_NEAR(got.minTime, e.minTime, 1e-12);
        EXPECT_NEAR(got.max, e.max, tolerance);
        EXPECT_NEAR(got.maxTime, e.maxTime, 1e-12);
        EXPECT_NEAR(got.mean, e.mean, tolerance);
        EXPECT_NEAR(got.rms, e.rms, tolerance);
        EXPECT_NEAR(got.std, e.std, 1e-7 * std::max(1.0, e.std));
    }
    EXPECT_EQ(stats.torque, torque);
    if (!torque)
        return;
    const double energy = Integral(first, last, [](const TRow& r) { return r.power; });
    EXPECT_NEAR(stats.energy, energy, 1e-6 * std::fabs(energy));
    const double revolutions = Integral(first, last, [](const TRow& r) { return r.speed; }) / 60;
    EXPECT_NEAR(stats.revolutions, revolutions, 1e-9 * revolutions);
    // A single row has no duration and so no mean power.
    EXPECT_NEAR(stats.meanPower, stats.duration > 0 ? energy / stats.duration : 0, 1e-6 * std::fabs(energy));
    const std::vector<TRow>& rows = Recorded().rows;
    const auto peak = std::max_element(rows.begin() + first, rows.begin() + last + 1, [](auto& a, auto& b) {
        return std::fabs(a.torque) < std::fabs(b.torque);
    });
    EXPECT_DOUBLE_EQ(stats.peakTorque, peak->torque);
    EXPECT_DOUBLE_EQ(stats.peakTorqueTime, peak->time);
}

struct TSegment {
    const char* label;
    int first, last; // rows, inclusive; first > last for the pause
};

const TSegment Segments[] = {{"1-Start .. 2-Click", 0, 99},
                             {"2-Click .. 3-Pause", 99, 199},
                             {"3-Pause .. 4-Resume", 1, 0},
                             {"4-Resume .. 5-Click", 200, 249},
                             {"5-Click .. 6-End", 249, 299}};

} // namespace

TEST(Statistics, PerSegmentOfEveryChannel) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    for (const TChannel& channel : experiment->Channels()) {
        SCOPED_TRACE("slot " + std::to_string(channel.Slot()));
        const std::vector<TRangeStats> segments = TStatistics::Segments(channel, channel.Data());
        ASSERT_EQ(segments.size(), std::size(Segments));
        for (size_t s = 0; s < segments.size(); ++s) {
            SCOPED_TRACE(Segments[s].label);
            EXPECT_EQ(segments[s].label, Segments[s].label);
            if (Segments[s].first > Segments[s].last) {
                EXPECT_TRUE(segments[s].paused);
                EXPECT_EQ(segments[s].rows, 0);
                EXPECT_NEAR(segments[s].duration, 3.00 - 1.99, 1e-9);
                EXPECT_EQ(segments[s].energy, 0);
                continue;
            }
            EXPECT_FALSE(segments[s].paused);
            ExpectRange(segments[s], Segments[s].first, Segments[s].last, channel.IsTorque());
        }
    }
}

TEST(Statistics, TimeRangeAcrossThePause) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const TChannel& torque = *experiment->Channel(1);
    struct TCase {
        double from, to;
        int first, last;
    };
    const TCase cases[] = {
        {0.5, 3.2, 50, 220}, {0.505, 3.195, 51, 219}, {-1, 100, 0, 299}, {1.2, 1.2, 120, 120}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " .. " + std::to_string(c.to));
        ExpectRange(TStatistics::Range(torque, torque.Data(), c.from, c.to), c.first, c.last, true);
    }
    const TRangeStats empty = TStatistics::Range(torque, torque.Data(), 2.2, 2.8);
    EXPECT_EQ(empty.rows, 0);
    EXPECT_EQ(empty.duration, 0);
    EXPECT_EQ(empty.quantities[0].count, 0);
}

// A recording long enough that its segments are computed side by side: each must be what the range of its
// events gives on its own, to the last bit.
TEST(Statistics, SegmentsSideBySideAsOneByOne) {
    TScratchFolder root;
    DS_Saver* saver = DS_CreateDSaver("Long", root.Path().c_str(), "1000", 1, 0);
    const unsigned char torque[8] = {0x01, 0x10, 0x42, 0, 0, 1, 0, 0};
    DS_CreateChannel(saver, 1, torque, 1, 50, 3000, 20000, 1, 40.0f);
    const int rows = 200'000;
    int event = 1;
    DS_StartZapis(saver, event++);
    for (int i = 0; i < rows; ++i) {
        if (i == rows / 5 || i == rows / 2)
            DS_UstSobOperator(saver, event++);
        const double t = i / 1000.0, m = 20 * std::sin(t / 7), n = 1500 + 500 * std::cos(t / 11);
        unsigned char record[57] = {};
        const double values[5] = {t, m, 20 + t / 100, n, 2 * std::numbers::pi * n * m / 60};
        std::memcpy(record, values, sizeof values);
        DS_SaveToFile(saver, 1, record);
    }
    DS_StopZapis(saver, event++);
    DS_Close(saver);

    auto experiment = TExperiment::Open(root.Path(), 1);
    const TChannel& channel = experiment->Channels().front();
    const std::vector<TRangeStats> segments = TStatistics::Segments(channel, channel.Data());
    ASSERT_EQ(segments.size(), 3u);
    for (size_t s = 0; s < segments.size(); ++s) {
        SCOPED_TRACE(segments[s].label);
        const TRangeStats one = TStatistics::Range(channel, channel.Data(), channel.Events()[s].time,
                                                   channel.Events()[s + 1].time);
        EXPECT_GE(one.rows, rows / 5);
        EXPECT_EQ(segments[s].rows, one.rows);
        EXPECT_EQ(segments[s].duration, one.duration);
        EXPECT_EQ(segments[s].energy, one.energy);
        EXPECT_EQ(segments[s].revolutions, one.revolutions);
        EXPECT_EQ(segments[s].peakTorque, one.peakTorque);
        ASSERT_EQ(segments[s].quantities.size(), one.quantities.size());
        for (size_t q = 0; q < one.quantities.size(); ++q) {
            const TQuantityStats &a = segments[s].quantities[q], &b = one.quantities[q];
            EXPECT_EQ(std::make_tuple(a.count, a.min, a.minTime, a.max, a.maxTime, a.mean, a.rms, a.std),
                      std::make_tuple(b.count, b.min, b.minTime, b.max, b.maxTime, b.mean, b.rms, b.std))
                << a.name;
        }
    }
}
