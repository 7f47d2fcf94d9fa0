// An experiment opened as a whole: its contents row, channels, events with the pause correction, and rows.
#include "Archiveerror.h"
#include "Experiment.h"
#include "Recordedarchive.h"

#include <gtest/gtest.h>

#include <filesystem>

using analysis_test::TRecordedArchive;

namespace {

// Opens the recorded known experiment through TExperiment and compares what comes back with the
// values it was recorded from. The archive is a function-local static, so it is recorded at the
// first call and then shared by the tests of the process, which read it and leave it unchanged.
// Each test opens the experiment anew, so channel data loaded in one does not reach another.
// Positions and counts are asserted before they are used as indexes, while plain values are merely
// expected, so one run can show several differences.
const TRecordedArchive& Recorded() {
    static TRecordedArchive archive;
    return archive;
}

} // namespace

TEST(Experiment, ContentsRowAndSensors) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const TExperimentInfo& info = experiment->Info();
    EXPECT_EQ(info.number, 1);
    EXPECT_EQ(info.comment, "Known values");
    EXPECT_EQ(info.rate, 1000);
    EXPECT_EQ(info.channelCount, 2);
    // Asserted, since the lines below index both sensors.
    ASSERT_EQ(info.sensors.size(), 2u);
    EXPECT_EQ(info.sensors[0].id, "011042");
    // Three graphs are the torque itself, speed and power; the force sensor below records its base
    // value alone and has one.
    EXPECT_EQ(info.sensors[0].graphs, 3);
    EXPECT_EQ(info.sensors[0].maxBase, TRecordedArchive::TorqueRange);
    EXPECT_EQ(info.sensors[0].unit, "Nm");
    EXPECT_EQ(info.sensors[1].unit, "N");
    EXPECT_EQ(info.sensors[1].graphs, 1);
    EXPECT_NEAR(info.sensors[1].limit, 150, 1e-9);
    ASSERT_EQ(experiment->Channels().size(), 2u);
    EXPECT_TRUE(experiment->Channel(1)->IsTorque());
    EXPECT_FALSE(experiment->Channel(2)->IsTorque());
    // A slot without a channel gives a null pointer, not an exception.
    EXPECT_EQ(experiment->Channel(3), nullptr);
}

TEST(Experiment, EventsCarryTheirRowsAcrossThePause) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const std::vector<TChannelEvent>& events = experiment->Channel(2)->Events();
    struct TExpected {
        int number;
        int kind;
        double time;
        int64_t row;
    };
    // A row comes every 0.01 s and the pause has none, so before it the row is time * 100 and
    // after it 100 less: 1.99 s is row 199, 3.00 s is row 200 and 3.49 s is 349 - 100 = 249.
    const TExpected expected[] = {{1, 0, 0.0, 0},    {2, 4, 0.99, 99},  {3, 2, 1.99, 199},
                                  {4, 3, 3.00, 200}, {5, 4, 3.49, 249}, {6, 1, 3.99, 299}};
    ASSERT_EQ(events.size(), std::size(expected));
    const TChannelData& data = experiment->Channel(2)->Data();
    for (size_t i = 0; i < events.size(); ++i) {
        SCOPED_TRACE(events[i].text);
        EXPECT_EQ(events[i].number, expected[i].number);
        EXPECT_EQ(events[i].kind, expected[i].kind);
        EXPECT_NEAR(events[i].time, expected[i].time, 1e-9);
        EXPECT_EQ(events[i].row, expected[i].row);
        // The row the correction gives is the row that carries the event's text.
        ASSERT_TRUE(data.eventTexts.count(events[i].row));
        // The text starts with the event's number and a dash, such as "4-". Two characters are
        // enough because the numbers here have one digit. The lookup relies on the assertion
        // before it, as at() throws for a row without text.
        EXPECT_EQ(data.eventTexts.at(events[i].row).substr(0, 2), std::to_string(events[i].number) + "-");
    }
    ASSERT_EQ(experiment->Channel(2)->Pauses().size(), 1u);
    // The second time of a pause is where recording resumes, here the time of event 4.
    EXPECT_NEAR(experiment->Channel(2)->Pauses()[0].second, 3.0, 1e-9);
}

TEST(Experiment, RowsBecomeColumnsOfTheirValues) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const TChannelData& torque = experiment->Channel(1)->Data();
    const TChannelData& force = experiment->Channel(2)->Data();
    // The loop below indexes the columns up to RowCount, so a shorter table has to stop the test
    // here.
    ASSERT_EQ(torque.rowCount, TRecordedArchive::RowCount);
    EXPECT_TRUE(torque.faults.empty());
    std::vector<std::string> names;
    for (const TColumn& column : torque.columns)
        names.push_back(column.name);
    EXPECT_EQ(names, (std::vector<std::string>{"time", "torque", "speed", "power", "temperature"}));
    ASSERT_EQ(force.columns.size(), 3u);
    EXPECT_EQ(force.columns[1].name, "force");
    EXPECT_EQ(force.columns[1].unit, "N");
    // The decimals are those the recording rounds to: 2 for torque, 3 for speed and 1 for power.
    EXPECT_EQ(torque.Find("torque")->decimals, 2);
    EXPECT_EQ(torque.Find("speed")->decimals, 3);
    EXPECT_EQ(torque.Find("power")->decimals, 1);
    // The known values were rounded to their stored decimals before recording, so reading them
    // back loses nothing and they can be compared as doubles within a few units of the last place.
    // The assertions end the test at the first differing row instead of reporting hundreds.
    for (int i = 0; i < TRecordedArchive::RowCount; ++i) {
        const analysis_test::TRow& row = Recorded().rows[i];
        ASSERT_DOUBLE_EQ(torque.Time()[i], row.time) << "row " << i;
        ASSERT_DOUBLE_EQ(torque.Find("torque")->values[i], row.torque) << "row " << i;
        ASSERT_DOUBLE_EQ(torque.Find("speed")->values[i], row.speed) << "row " << i;
        ASSERT_DOUBLE_EQ(torque.Find("power")->values[i], row.power) << "row " << i;
        ASSERT_DOUBLE_EQ(torque.Find("temperature")->values[i], row.temperature) << "row " << i;
        ASSERT_DOUBLE_EQ(force.Find("force")->values[i], row.force) << "row " << i;
    }
}

TEST(Experiment, OpensByFolder) {
    auto byEntry = TExperiment::Open(Recorded().Root(), 1);
    // The folder found through the contents row is enough to open the same experiment again,
    // without its archive root or number.
    auto byFolder = TExperiment::OpenFolder(byEntry->Info().folder);
    EXPECT_EQ(byFolder->Info().storedFolder, byEntry->Info().storedFolder);
    EXPECT_EQ(byFolder->Channels().size(), 2u);
}

TEST(Experiment, ErrorsNameTheFile) {
    const std::string root = Recorded().Root();
    const std::string missing = root + "/no-such-archive";
    const std::string folder = TExperiment::Open(root, 1)->Info().folder;
    struct TCase {
        const char* what;
        std::function<void()> open;
        std::string file;
    };
    // Each case pairs a failing call with text its message must contain. The archive holds entry
    // 1, so asking for 7 fails in the contents table; the last case passes a folder that exists
    // but is the archive's root, not an experiment's.
    const TCase cases[] = {
        {"missing archive", [&] { TExperiment::Open(missing, 1); }, missing},
        {"no such entry", [&] { TExperiment::Open(root, 7); }, "Contents.dbf"},
        {"missing folder", [&] { TExperiment::OpenFolder(missing); }, missing},
        {"not an experiment folder", [&] { TExperiment::OpenFolder(root); }, root},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // An exception of another type is not caught here and fails the test.
        try {
            c.open();
            // Reached when the call returns normally. The failure is not fatal, so the remaining
            // cases still run.
            ADD_FAILURE() << "no error";
        } catch (const TArchiveError& error) {
            EXPECT_NE(std::string(error.what()).find(c.file), std::string::npos) << error.what();
        }
    }
}
