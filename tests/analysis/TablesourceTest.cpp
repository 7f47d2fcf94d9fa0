// A data table large enough to be read in several parts side by side, with odd rows planted in different
// parts: the columns, faults, event texts and decimals must be those of one walk over the rows in order.
#include "Tablesource.h"
#include "Archiveerror.h"
#include "Archivenames.h"
#include "Scratchfolder.h"
#include "Textschema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <vector>

namespace {

constexpr int64_t Rows = 300'000;

// One row's field texts (Time, BaseValue, Speed, Event) and what the reader must make of them.
struct TPlanted {
    int64_t row;
    std::string time, base, event;
    double baseValue; // NaN: not a number
    std::string fault;
};

class TTable {
public:
    TTable() : path_(folder_.File("DataChannel1.txt")) {
        schema_ = TTextSchema::ForFields("DATACHANNEL1",
                                         {{"Time", 10}, {"BaseValue", 8}, {"Speed", 9}, {"Event", 12}});
        schema_.Write(TArchiveNames::SchemaPath(path_));
    }

    const std::string& Path() const { return path_; }
    int Stride() const { return schema_.RowWidth() + 2; }

    // Every row "t  b  s" with t = row / 100 (two decimals), b = row % 1000 with one decimal, s = 3 decimals;
    // the planted rows as given, a row of `broken` without its CR LF.
    void Write(const std::map<int64_t, TPlanted>& planted, int64_t broken) const {
        std::string bytes;
        bytes.reserve(static_cast<size_t>(Rows * Stride()));
        char text[64];
        for (int64_t row = 0; row < Rows; ++row) {
            std::string time = Fixed(row / 100.0, 2), base = Fixed(double(row % 1000) / 10, 1), event;
            if (auto p = planted.find(row); p != planted.end()) {
                time = p->second.time;
                base = p->second.base;
                event = p->second.event;
            }
            std::snprintf(text, sizeof text, "%-10s%-8s%-9s%-12s", time.c_str(), base.c_str(),
                          Fixed(double(row % 7) + 0.125, 3).c_str(), event.c_str());
            bytes += std::string(text, static_cast<size_t>(schema_.RowWidth()));
            bytes += row == broken ? "xx" : "\r\n";
        }
        TScratchFolder::Write(path_, bytes);
    }

    static std::string Fixed(double value, int decimals) {
        char text[32];
        std::snprintf(text, sizeof text, "%.*f", decimals, value);
        return text;
    }

private:
    TScratchFolder folder_;
    std::string path_;
    TTextSchema schema_;
};

// The table read by a scan, the parts' rows gathered into columns as Read would fill them; each row must
// come in exactly one part, and the parts begin at multiples of the part's rows.
TChannelData Scanned(const std::string& path, const TTableSource::TProgress& progress) {
    std::mutex lock;
    std::map<int64_t, std::pair<int64_t, std::vector<std::vector<double>>>> parts;
    TChannelData data = TTableSource::Scan(
        path, "torque", "Nm",
        [&](const TTableSource::TPartRows& part) {
            std::vector<std::vector<double>> values;
            for (const double* column : part.values)
                values.emplace_back(column, column + (part.last - part.first));
            std::lock_guard<std::mutex> guard(lock);
            EXPECT_EQ(part.columns->size(), part.values.size());
            EXPECT_EQ(part.first % TTableSource::PartRows, 0);
            EXPECT_TRUE(parts.emplace(part.first, std::make_pair(part.last, std::move(values))).second);
        },
        progress);
    int64_t next = 0;
    for (TColumn& column : data.columns) {
        EXPECT_TRUE(column.values.empty());
        column.values.resize(size_t(data.rowCount));
    }
    for (const auto& [first, part] : parts) {
        const auto& [last, values] = part;
        EXPECT_EQ(first, next);
        for (size_t c = 0; c < data.columns.size(); ++c)
            std::copy(values[c].begin(), values[c].end(), data.columns[c].values.begin() + first);
        next = last;
    }
    EXPECT_EQ(next, data.rowCount);
    return data;
}

} // namespace

// Both passes: the one that keeps the columns and the one that hands each part on.
class TableSourcePasses : public testing::TestWithParam<bool> {};

INSTANTIATE_TEST_SUITE_P(KeptAndScanned, TableSourcePasses, testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Scanned" : "Kept"; });

TEST_P(TableSourcePasses, PartsReadAsOneWalkInRowOrder) {
    const double nan = std::nan("");
    // Spread over the table, so that each lands in a different part of the pass.
    const std::vector<TPlanted> planted = {
        {1, "0.01", "abc", "", nan, "field BaseValue is not a number: \"abc\""},
        {7, "0.07", "1,25", "1-Start", 1.25, ""},
        {120'000, "1200.00", " 12.5", "", 12.5, ""},
        {150'001, "1500.01", "", "2-Click", nan, "field BaseValue is not a number: \"\""},
        {260'000, "2600.00", "-0.0", "3-Pause", -0.0, ""},
        {299'999, "2999.99", "7e1", "4-End", 70, ""},
    };
    const int64_t broken = 200'000;
    std::map<int64_t, TPlanted> byRow;
    for (const TPlanted& p : planted)
        byRow[p.row] = p;
    TTable table;
    table.Write(byRow, broken);

    std::vector<int64_t> reported;
    const auto progress = [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, Rows);
        reported.push_back(done);
    };
    const TChannelData data = GetParam() ? Scanned(table.Path(), progress)
                                         : TTableSource::Read(table.Path(), "torque", "Nm", progress);
    ASSERT_EQ(data.rowCount, Rows);
    ASSERT_EQ(data.columns.size(), 3u);
    EXPECT_EQ(data.columns[0].decimals, 2);
    EXPECT_EQ(data.columns[1].decimals, 1);
    EXPECT_EQ(data.columns[2].decimals, 3);
    for (int64_t row = 0; row < Rows; ++row) {
        const size_t i = static_cast<size_t>(row);
        if (row == broken) {
            ASSERT_TRUE(std::isnan(data.columns[0].values[i]) && std::isnan(data.columns[2].values[i]));
            continue;
        }
        double time = std::stod(TTable::Fixed(row / 100.0, 2));
        double base = std::stod(TTable::Fixed(double(row % 1000) / 10, 1));
        if (auto p = byRow.find(row); p != byRow.end()) {
            time = std::stod(p->second.time);
            base = p->second.baseValue;
        }
        ASSERT_EQ(data.columns[0].values[i], time) << "row " << row;
        if (std::isnan(base))
            ASSERT_TRUE(std::isnan(data.columns[1].values[i])) << "row " << row;
        else
            ASSERT_EQ(data.columns[1].values[i], base) << "row " << row;
        ASSERT_EQ(data.columns[2].values[i], double(row % 7) + 0.125) << "row " << row;
    }
    EXPECT_TRUE(std::signbit(data.columns[1].values[260'000]));

    std::vector<std::pair<int64_t, std::string>> faults, expected;
    for (const TRowFault& f : data.faults)
        faults.emplace_back(f.row, f.problem);
    for (const TPlanted& p : planted) {
        if (p.row > broken && expected.back().first < broken)
            expected.emplace_back(broken, "row 200000 does not end where the schema says (41 bytes a row): "
                                          "the schema does not match the data");
        if (!p.fault.empty())
            expected.emplace_back(p.row, p.fault);
    }
    EXPECT_EQ(faults, expected);

    std::map<int64_t, std::string> events;
    for (const TPlanted& p : planted)
        if (!p.event.empty())
            events[p.row] = p.event;
    EXPECT_EQ(data.eventTexts, events);

    ASSERT_GE(reported.size(), 2u);
    EXPECT_EQ(reported.front(), 0);
    EXPECT_EQ(reported.back(), Rows);
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

TEST(TableSource, SchemaThatDoesNotFitTheLastRowNamesTheFile) {
    TTable table;
    table.Write({}, Rows - 1);
    try {
        TTableSource::Read(table.Path(), "torque", "Nm");
        FAIL() << "no error";
    } catch (const TArchiveError& error) {
        EXPECT_EQ(error.File(), table.Path());
    }
}

TEST(TableSource, RowsHandedOnInOrderWhileTheyAreRead) {
    TTable table;
    table.Write({}, -1);
    std::vector<int64_t> handed;
    const TChannelData data =
        TTableSource::Read(table.Path(), "torque", "Nm", {}, [&](const TChannelData& rows, int64_t count) {
            const int64_t from = handed.empty() ? 0 : handed.back();
            EXPECT_GT(count, from);
            // The rows handed on hold their values already.
            for (int64_t row = from; row < count; ++row)
                ASSERT_EQ(rows.columns[0].values[size_t(row)], std::stod(TTable::Fixed(row / 100.0, 2)))
                    << "row " << row;
            handed.push_back(count);
        });
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back(), Rows);
    EXPECT_TRUE(data.faults.empty());

    // What the receiver raises ends the pass and comes out of it.
    struct TRefused {};
    EXPECT_THROW(TTableSource::Read(table.Path(), "torque", "Nm", {},
                                    [](const TChannelData&, int64_t) { throw TRefused(); }),
                 TRefused);
    EXPECT_THROW(TTableSource::Scan(table.Path(), "torque", "Nm",
                                    [](const TTableSource::TPartRows& part) {
                                        if (part.first > 0)
                                            throw TRefused();
                                    }),
                 TRefused);
}
