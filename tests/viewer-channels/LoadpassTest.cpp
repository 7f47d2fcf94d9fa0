// The loading pass alone, on a table held in memory and a target that writes down what it is given.
#include "Loadpass.h"
#include "Archivelayout.h"
#include "Numberformat.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct TCall {
    char kind; // 'p' point, 'g' gap point, 'm' event mark
    int graph;
    double time, value;
    int number = 0;
    bool operator==(const TCall&) const = default;
};

struct TRecordingTarget {
    std::vector<TCall> calls;
    void AddPoint(int graph, double time, double value) { calls.push_back({'p', graph, time, value}); }
    void AddGapPoint(int graph, double time, double value) { calls.push_back({'g', graph, time, value}); }
    void AddEventMark(int graph, double time, double value, int number, int32_t) {
        calls.push_back({'m', graph, time, value, number});
    }
    std::vector<double> Times(char kind, int graph) const {
        std::vector<double> times;
        for (const TCall& call : calls)
            if (call.kind == kind && call.graph == graph)
                times.push_back(call.time);
        return times;
    }
};

// rows rows of a torque channel, 0.1 s apart; BaseValue = row, Speed = 2 x row, Power = 3 x row. A row
// in `damaged` loses its line end, one in `noSpeed` its speed.
TDataTable Table(int rows, std::vector<int> damaged = {}, std::vector<int> noSpeed = {}) {
    const TTextSchema schema = TArchiveLayout::DataTableSchema(1, true);
    std::string data;
    for (int r = 0; r < rows; ++r) {
        std::string row(size_t(schema.RowWidth()), ' ');
        const double values[] = {r / 10.0, double(r), 2.0 * r, 3.0 * r};
        for (int f = 0; f < 4; ++f) {
            const std::string text = TNumberFormat::Fixed(values[f], f == 0 ? 4 : 2, ',');
            const bool blank = f == 2 && std::count(noSpeed.begin(), noSpeed.end(), r);
            if (!blank)
                row.replace(size_t(schema.fields[size_t(f)].offset), text.size(), text);
        }
        data += row + (std::count(damaged.begin(), damaged.end(), r) ? "xx" : "\r\n");
    }
    return TDataTable(schema.Text(), data, "DataChannel1.txt");
}

TLoadPass::TSettings Settings(int offset, int step, int graphs, bool marks) {
    TLoadPass::TSettings settings;
    settings.offset = offset;
    settings.step = step;
    settings.graphs = graphs;
    settings.stepTime = step * 0.1;
    settings.marksEvents = marks;
    settings.startTime = -1;
    return settings;
}

// Runs the pass to its end; the progress points it stopped at.
int RunToEnd(TLoadPass& pass, TRecordingTarget& target) {
    int points = 0;
    while (pass.Run(target))
        ++points;
    return points;
}

TEST(LoadPass, ReadsEveryStepthRowWithATenthOfThePassBetweenProgressPoints) {
    const TChannelEvents none;
    const struct {
        int rows, offset, step;
        std::vector<double> times;
        int progress;
    } cases[] = {
        {20, 0, 8, {0, 0.8, 1.6}, 3},
        {20, 4, 8, {0.4, 1.2}, 2},
        {1000, 0, 8, {}, 10},
        {0, 0, 8, {}, 0},
    };
    for (const auto& c : cases) {
        const TDataTable table = Table(c.rows);
        TLoadPass pass(table, none, Settings(c.offset, c.step, 1, true));
        TRecordingTarget target;
        EXPECT_EQ(RunToEnd(pass, target), c.progress) << c.rows << " " << c.offset;
        const auto times = target.Times('p', 0);
        EXPECT_EQ(int64_t(times.size()), pass.Rows());
        EXPECT_EQ(int64_t(times.size()), (std::max(c.rows - c.offset, 0) + c.step - 1) / c.step);
        if (!c.times.empty()) {
            EXPECT_EQ(times, c.times);
        }
        EXPECT_EQ(pass.LastTime(), times.empty() ? -1 : times.back());
        EXPECT_EQ(pass.Unread(), 0);
    }
}

TEST(LoadPass, PausesAreGapsAndEventsMarkTheFirstRowAtThemLessOneStep) {
    TChannelEvents events;
    events.Parse({"1-Start (0.0000)", "2-Pause (0.5000)", "3-Resume (1.1000)", "4-End (1.9000)"}, 10, 1);
    const TDataTable table = Table(20);
    TRecordingTarget first;
    TLoadPass pass(table, events, Settings(0, 4, 3, true));
    RunToEnd(pass, first);
    // Rows 0, 4, 8, 12, 16: the pause (0.5 s, less 0.4) falls on row 4, the resume (1.1 s) on row 8.
    EXPECT_EQ(first.Times('p', 0), (std::vector<double>{0, 0.8, 1.2, 1.6}));
    EXPECT_EQ(first.Times('g', 0), (std::vector<double>{0.4}));
    EXPECT_EQ(first.Times('m', 2), (std::vector<double>{0, 0.4, 0.8, 1.6}));
    EXPECT_EQ(first.calls[1], (TCall{'m', 0, 0, 0, 1}));
    EXPECT_EQ(first.Times('p', 1).size() + first.Times('g', 1).size(), 5u);

    TRecordingTarget later; // a density pass fills in between and marks nothing
    TLoadPass density(table, events, Settings(2, 4, 3, false));
    RunToEnd(density, later);
    EXPECT_TRUE(later.Times('m', 0).empty());
    EXPECT_EQ(later.Times('g', 0), (std::vector<double>{0.6}));
}

TEST(LoadPass, DamagedRowsAndValuesAreCountedAndSkipped) {
    const TChannelEvents none;
    const TDataTable table = Table(10, {3}, {5});
    TRecordingTarget target;
    TLoadPass pass(table, none, Settings(0, 1, 3, true));
    RunToEnd(pass, target);
    EXPECT_EQ(pass.Unread(), 2); // row 3, and row 5's speed
    EXPECT_EQ(target.Times('p', 0).size(), 9u);
    EXPECT_EQ(target.Times('p', 1).size(), 8u);
    EXPECT_EQ(pass.LastTime(), 0.9);
}

// The envelope of the rows an enveloping pass skips, whatever form their values are written in: decimals
// that change within a stretch, an exponent, a blank, a negative value below one; the last stretch runs
// to the table's end.
TEST(PassDecoder, TheEnvelopeHoldsTheSkippedRowsWhateverTheirForm) {
    const TTextSchema schema = TArchiveLayout::DataTableSchema(1, true);
    const std::vector<std::string> base = {"1,00", "5", "-3,25", "12,5", "2,0", "1E2", "", "-0,50"};
    std::string data;
    for (size_t r = 0; r < base.size(); ++r) {
        std::string row(size_t(schema.RowWidth()), ' ');
        const std::string time = TNumberFormat::Fixed(double(r) / 10, 4, ',');
        row.replace(size_t(schema.fields[0].offset), time.size(), time);
        row.replace(size_t(schema.fields[1].offset), base[r].size(), base[r]);
        data += row + "\r\n";
    }
    const TDataTable table(schema.Text(), data, "DataChannel1.txt");
    TPassDecoder::TSettings settings;
    settings.step = 4;
    settings.rows = 2;
    settings.timeField = table.FieldIndex("Time");
    settings.baseField = table.FieldIndex("BaseValue");
    settings.envelope = true;
    TPassDecoder decoder(table, settings);
    const TPassDecoder::TBlock* block = decoder.Next();
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->Rows, 2);
    EXPECT_EQ(block->Low, (std::vector<double>{-3.25, -0.5}));
    EXPECT_EQ(block->High, (std::vector<double>{12.5, 100}));
    EXPECT_EQ(decoder.Next(), nullptr);
}

} // namespace
