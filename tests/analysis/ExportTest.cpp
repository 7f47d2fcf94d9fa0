// CSV export: the rows as the table holds them, a time range, and nothing left behind when it fails.
#include "Archiveerror.h"
#include "Csvexport.h"
#include "Experiment.h"
#include "Recordedarchive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

namespace fs = std::filesystem;
using analysis_test::TRecordedArchive;

namespace {

// Writes channels of the recorded experiment as CSV and reads the files back line by line to
// compare them with the known rows. The archive is recorded once and shared by both tests, and its
// root also serves as the output folder. The failure test searches that root for partial files, so
// it would also notice one left by an export that succeeded earlier in the process.
const TRecordedArchive& Recorded() {
    static TRecordedArchive archive;
    return archive;
}

// Binary mode keeps the bytes as written, so a carriage return would stay at the end of a line and
// show in the comparisons. A file that can't be opened gives no lines.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

constexpr double Infinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(CsvExport, RowsWithTheirStoredDigitsAndEvents) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const std::string path = (fs::path(Recorded().Root()) / "torque.csv").string();
    TCsvExport::Write(experiment->Channel(1)->Data(), -Infinity, Infinity, path);
    const std::vector<std::string> lines = Lines(path);
    ASSERT_EQ(lines.size(), 1u + TRecordedArchive::RowCount);
    // The degree sign is two UTF-8 bytes. The literal is split after it because a hex escape takes
    // every hex digit that follows, and the C would become part of it.
    EXPECT_EQ(lines[0], "time [s],torque [Nm],speed [rpm],power [W],temperature [\xC2\xB0"
                        "C],event");
    const analysis_test::TRow& row = Recorded().rows[99];
    char expected[128];
    std::snprintf(expected, sizeof expected, "%.4f,%.2f,%.3f,%.1f,%.1f,2-Click", row.time, row.torque,
                  row.speed, row.power, row.temperature);
    // Row 99 is at index 100 because the header takes index 0; it carries the event set at 0.99 s.
    EXPECT_EQ(lines[100], expected);
    EXPECT_EQ(lines[2].back(), ',') << "a row without an event ends with an empty event field";

    // The same path is written again, so the count below also shows that the old rows were
    // replaced and not appended to. The range takes rows 100 to 199; the next row is at 3.00 s.
    TCsvExport::Write(experiment->Channel(2)->Data(), 1.0, 2.5, path);
    const std::vector<std::string> part = Lines(path);
    ASSERT_EQ(part.size(), 1u + 100); // 1.00 .. 1.99 s; nothing is recorded in the pause
    // The row exactly at the lower bound belongs to the range.
    EXPECT_EQ(part[1].substr(0, 7), "1.0000,");
}

TEST(CsvExport, FailureNamesTheFileAndLeavesNothing) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const fs::path folder = fs::path(Recorded().Root()) / "no-such-folder";
    const std::string path = (folder / "x.csv").string();
    try {
        TCsvExport::Write(experiment->Channel(1)->Data(), -Infinity, Infinity, path);
        ADD_FAILURE() << "no error";
    } catch (const TArchiveError& error) {
        EXPECT_EQ(error.File(), path);
    }
    // The export must not create the missing target folder to make the write succeed.
    EXPECT_FALSE(fs::exists(folder));
    for (const auto& entry : fs::directory_iterator(Recorded().Root()))
        EXPECT_EQ(entry.path().filename().string().find(".part-"), std::string::npos) << entry.path();
}
