// Number texts under regional settings, a long recording of four channels, and what the data saver does
// when the archive cannot be written or the host calls out of order.
#include "nexolink.h"

#include "Recordinghost.h"
#include "Scratchfolder.h"
#include "Testsize.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

using namespace recording;

namespace {

// Drives the data saver through the DS_ exports as a host would, then checks what it left on disk.
// A test creates a saver, adds channels, starts, saves samples, stops and closes in the order
// under test, and afterwards opens the contents table, data tables and event lists with the
// archive's readers. The fixture sets LC_ALL to C before and after each test, because the
// environment belongs to the whole process and a changed locale would carry over into the next
// test.
class Recording : public ::testing::Test {
protected:
    void SetUp() override { SetLocaleVariable("C"); }
    void TearDown() override { SetLocaleVariable("C"); }

    TScratchFolder root_;
};

// One sample through a channel of the given descriptor byte 1, speed and power, and precision switch.
std::vector<std::string> OneRow(const std::string& root, unsigned char scaleByte, bool speedAndPower,
                                bool precision) {
    DS_Saver* saver = DS_CreateDSaver("", root.c_str(), "1000", precision, 0);
    TDescriptor descriptor(0x00, scaleByte, 0x00, speedAndPower);
    DS_CreateChannel(saver, 1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    DS_StartZapis(saver, 1);
    // TSample takes time, base, temperature, speed, power, but the table puts temperature after
    // power, so 23.46 comes back as the field just before the event.
    DS_SaveToFile(saver, 1, TSample(0.0002, 12.3456, 23.46, 1234.5678, 98.76).bytes);
    DS_StopZapis(saver, 2);
    DS_Close(saver);
    // The cases share one root and each call appends an experiment, so the last row of the
    // contents table names the folder just written.
    TDbfReader contents(ContentsPath(root));
    TTextTableReader table(DataTablePath(ExperimentFolder(root, contents.RecordCount() - 1), 1));
    return table.Row(0);
}

TEST_F(Recording, NumberFormatsFollowTheRegionalDecimalSeparator) {
#ifdef _WIN32
    GTEST_SKIP() << "the Windows build takes the separator from the user's locale, not the environment";
#endif
    struct {
        const char* locale;
        unsigned char scaleByte;
        bool speedAndPower, precision;
        // Fields: time, base, speed and power if the sensor gives them, temperature, event. The
        // scale byte sets the decimals of the base: 12.3456 becomes 12,35 for 0x10, 12.3 for 0x20
        // and 12 for 0x30. Speed follows both byte and precision: 1234.5678 under 0x10 is 1234,568
        // with precision and 1234,57 without, while power goes from 98,8 to 99. The only sample is
        // first and last at once, and its event field shows the end.
        std::vector<std::string> row;
    } cases[] = {
        {"ru_RU.UTF-8", 0x10, true, true, {"0,0002", "12,35", "1234,568", "98,8", "23,5", "2-End"}},
        {"ru_RU.UTF-8", 0x10, true, false, {"0,0002", "12,35", "1234,57", "99", "23,5", "2-End"}},
        {"ru_RU.UTF-8", 0xF0, false, true, {"0,0002", "12,346", "23,5", "2-End"}},
        {"ru_RU.UTF-8", 0x30, true, true, {"0,0002", "12", "1234,6", "98,8", "23,5", "2-End"}},
        {"C", 0x10, true, true, {"0.0002", "12.35", "1234.568", "98.8", "23.5", "2-End"}},
        {"C", 0x20, true, false, {"0.0002", "12.3", "1234.6", "99", "23.5", "2-End"}},
    };
    for (const auto& c : cases) {
        // The locale is set before OneRow creates its saver, so creating, writing and closing all
        // run under it.
        SetLocaleVariable(c.locale);
        EXPECT_EQ(OneRow(root_.Path(), c.scaleByte, c.speedAndPower, c.precision), c.row)
            << c.locale << " scale byte " << int(c.scaleByte);
    }
}

TEST_F(Recording, FourLongChannelsArriveWholeAndInOrder) {
    // A million samples per channel, a hundred thousand at the small test size; the events at the same
    // fractions of the run.
    const int samples = TTestSize::Pick(1000000, 100000);
    // For 1,000,000 samples these are rows 249,999, 500,000 and 749,999. An event given after a
    // sample is saved belongs to that sample, one given before belongs to the next, hence the - 1
    // for pause and mark but not for resume.
    const int pause = samples / 4 - 1, resume = samples / 2, mark = samples * 3 / 4 - 1;
    DS_Saver* saver = DS_CreateDSaver("long", root_.Path().c_str(), "5000", 1, 0);
    TDescriptor descriptor(0x00, 0x00, 0x00, true);
    for (int slot = 1; slot <= 4; ++slot)
        ASSERT_EQ(DS_CreateChannel(saver, slot, descriptor.bytes, 200, 100, 100, 100, 1, 1), 0);
    // The step is 0.0002 s, so four decimals tell neighbouring rows apart: row 249,999 is at
    // 49.9998.
    auto time = [](int i) { return i / 5000.0; };
    DS_StartZapis(saver, 1);
    for (int i = 0; i < samples; ++i) {
        // Must come before the saves of this row; called after them, the resume would be expected
        // one row later.
        if (i == resume)
            DS_ProdolZapis(saver, 3);
        // Samples keep coming between pause and resume, and the row count below expects them in
        // the table too. Base and power depend on the slot, so rows that land in the wrong channel
        // show up.
        for (int slot = 1; slot <= 4; ++slot)
            DS_SaveToFile(saver, slot, TSample(time(i), i + slot, 20, -i, slot).bytes);
        if (i == pause)
            DS_PriostZapis(saver, 2);
        if (i == mark)
            DS_UstSobOperator(saver, 4);
    }
    DS_StopZapis(saver, 5);
    DS_Close(saver);

    const std::string folder = ExperimentFolder(root_.Path(), 0);
    const std::vector<std::string> lines = {
        "1-Start (" + TimeText(time(0)) + ")", "2-Pause (" + TimeText(time(pause)) + ")",
        "3-Resume (" + TimeText(time(resume)) + ")", "4-Click (" + TimeText(time(mark)) + ")",
        "5-End (" + TimeText(time(samples - 1)) + ")"};
    const std::map<int, std::string> events = {
        {0, "1-Start"}, {pause, "2-Pause"}, {resume, "3-Resume"}, {mark, "4-Click"}, {samples - 1, "5-End"}};
    for (int slot = 1; slot <= 4; ++slot) {
        EXPECT_EQ(EventList(folder, slot), lines) << slot;
        TTextTableReader table(DataTablePath(folder, slot));
        // Fatal on a mismatch, because the loop below reads rows up to samples - 1.
        ASSERT_EQ(table.RowCount(), samples) << slot;
        std::vector<std::string> row;
        int wrong = 0;
        // Stops after five wrong rows, so that a shifted table does not print a failure for each
        // of its rows.
        for (int i = 0; i < samples && wrong < 5; ++i) {
            table.ReadRow(i, row);
            auto event = events.find(i);
            // The integer -i is 0 for the first row, which gives "0.0" and not a negative zero.
            const std::vector<std::string> expected = {TimeText(time(i)),
                                                       std::to_string(i + slot),
                                                       std::to_string(-i) + ".0",
                                                       std::to_string(slot) + ".0",
                                                       "20.0",
                                                       event == events.end() ? "" : event->second};
            if (row != expected) {
                ++wrong;
                ADD_FAILURE() << "slot " << slot << " row " << i << ": " << row[0] << " " << row[1] << " "
                              << row[5];
            }
        }
    }
}

// The archive root cannot hold the experiment: nothing is recorded, the failure is told, the host goes on.
TEST_F(Recording, AFolderThatCannotBeMadeLeavesTheChannelsNotRecording) {
    struct {
        const char* what;
        std::function<std::string(const std::string&)> prepare; // returns the root to use
    } cases[] = {
        {"missing root", [](const std::string& root) { return TArchiveNames::Join(root, "missing"); }},
        {"empty root", [](const std::string&) { return std::string(); }},
        {"a file where the root should be",
         [](const std::string& root) {
             const std::string file = TArchiveNames::Join(root, "file");
             std::ofstream(file) << "x";
             return file;
         }},
    };
    for (const auto& c : cases) {
        const std::string root = c.prepare(root_.Path());
        DS_Saver* saver = DS_CreateDSaver("", root.c_str(), "1000", 1, 0);
        TDescriptor descriptor(0x00, 0x00, 0x00, false);
        DS_CreateChannel(saver, 1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
        ::testing::internal::CaptureStderr();
        DS_StartZapis(saver, 1);
        // Ends the capture begun just before the start, so the text holds what was told during
        // DS_StartZapis alone.
        const std::string told = ::testing::internal::GetCapturedStderr();
        // After a failed start the host may still save, stop and close; the save answers 0.
        EXPECT_EQ(DS_SaveToFile(saver, 1, TSample(0).bytes), 0);
        DS_StopZapis(saver, 2);
        DS_Close(saver);
#ifndef _WIN32 // the DLL's C run-time writes past the test's capture on Windows
        EXPECT_NE(told.find(root.empty() ? "no archive root" : "cannot create the folder " + root),
                  std::string::npos)
            << c.what << ": " << told;
#endif
        // Looks in the scratch folder itself and not in the unusable root, so a table written one
        // level too high is found as well.
        EXPECT_FALSE(std::filesystem::exists(ContentsPath(root_.Path()))) << c.what;
    }
    size_t entries = 0;
    // The comparison adds 1 for an entry other than "file", which the third case put there itself;
    // the missing root must not have been created.
    for (auto& entry : std::filesystem::directory_iterator(root_.Path()))
        entries += entry.path().filename() != "file";
    EXPECT_EQ(entries, 0u);
}

TEST_F(Recording, StopWithoutStartWritesNoRow) {
    DS_Saver* saver = DS_CreateDSaver("", root_.Path().c_str(), "1000", 1, 0);
    TDescriptor descriptor(0x00, 0x00, 0x00, false);
    DS_CreateChannel(saver, 1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    // No experiment is open here. The root must stay empty, which also shows that creating a saver
    // and a channel writes nothing by itself.
    DS_StopZapis(saver, 1);
    DS_Close(saver);
    EXPECT_TRUE(std::filesystem::is_empty(root_.Path()));
}

TEST_F(Recording, ASecondStartKeepsTheRunningExperiment) {
    DS_Saver* saver = DS_CreateDSaver("", root_.Path().c_str(), "1000", 1, 0);
    TDescriptor descriptor(0x00, 0x00, 0x00, false);
    DS_CreateChannel(saver, 1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    DS_StartZapis(saver, 1);
    DS_SaveToFile(saver, 1, TSample(0.1).bytes);
    DS_CreateChannel(saver, 2, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    DS_StartZapis(saver, 2); // slot 1 goes on, slot 2 joins the same experiment
    DS_SaveToFile(saver, 1, TSample(0.2).bytes);
    DS_SaveToFile(saver, 2, TSample(0.2).bytes);
    DS_StopZapis(saver, 3);
    DS_Close(saver);
    const std::string folder = ExperimentFolder(root_.Path(), 0);
    // Slot 1 keeps the number and time of its first start and gets no line for the second; slot 2
    // begins at 0.2, its first sample.
    EXPECT_EQ(EventList(folder, 1), (std::vector<std::string>{"1-Start (0.1000)", "3-End (0.2000)"}));
    EXPECT_EQ(EventList(folder, 2), (std::vector<std::string>{"2-Start (0.2000)", "3-End (0.2000)"}));
    size_t experiments = 0;
    // Counts the folders beside the experiment's own; a second start that opened a new experiment
    // would make it 2.
    for (auto& entry : std::filesystem::directory_iterator(folder + "/.."))
        experiments += entry.is_directory();
    EXPECT_EQ(experiments, 1u);
}

TEST_F(Recording, CloseDuringARecordingKeepsItsRowsAndListsNothing) {
    DS_Saver* saver = DS_CreateDSaver("", root_.Path().c_str(), "1000", 1, 0);
    TDescriptor descriptor(0x00, 0x00, 0x00, false);
    DS_CreateChannel(saver, 1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    DS_StartZapis(saver, 1);
    for (int i = 0; i < 1000; ++i)
        DS_SaveToFile(saver, 1, TSample(i).bytes);
    // Closed without a stop: the 1000 rows must reach the disk, but neither the contents row nor
    // the event list is written.
    DS_Close(saver);
    EXPECT_FALSE(std::filesystem::exists(ContentsPath(root_.Path())));
    std::string table;
    // No contents row names the folder, so the data table has to be searched for by its file name.
    for (auto& entry : std::filesystem::recursive_directory_iterator(root_.Path()))
        if (entry.path().filename() == "DataChannel1.txt")
            table = entry.path().string();
    ASSERT_FALSE(table.empty());
    EXPECT_EQ(TTextTableReader(table).RowCount(), 1000);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(table).parent_path() / "DataSob1.txt"));
}

} // namespace
