// The data saver through the DS_ exports, as the acquisition program drives it, read back with the
// archive's readers.
#include "nexolink.h"

#include "Recordinghost.h"
#include "Scratchfolder.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <regex>

using namespace recording;

namespace {

// gtest builds a new fixture for each test, so each starts with an empty archive of its own and
// its first experiment is contents row 0.
class DataSaver : public ::testing::Test {
protected:
    void SetUp() override { SetLocaleVariable("C"); }

    // A saver on the scratch root with rate text "1000", precision switch on, trace off.
    DS_Saver* NewSaver(const char* comment = "test", const std::string& root = "") {
        // An empty root stands for the scratch root. The chosen string lives until the call has
        // returned, so the pointer passed is valid during the call only.
        return DS_CreateDSaver(comment, (root.empty() ? root_.Path() : root).c_str(), "1000", 1, 0);
    }
    // A failed ASSERT_EQ returns from this helper only; the calling test goes on without the
    // channel.
    void AddChannel(DS_Saver* saver, int slot, const TDescriptor& descriptor) {
        ASSERT_EQ(DS_CreateChannel(saver, slot, descriptor.bytes, 60, 100, 3000, 500, 1, 50.0f), 0);
    }

    TScratchFolder root_;
    // The three bytes come back in hex as the slot's IDDatch text, here 021001. With the flag on,
    // the data table has six fields, speed and power among them; with it off, four.
    TDescriptor torque_{0x02, 0x10, 0x01, true};
    TDescriptor force_{0x11, 0x00, 0x07, false};
};

// Pause and end are dated by the last sample taken, start and resume by the next one to come. The
// pause therefore falls on 0.0004, although the call comes after that sample, and the resume on
// 0.0006.
TEST_F(DataSaver, PauseAndResumeGiveTheEventListAndEventFields) {
    DS_Saver* saver = NewSaver();
    AddChannel(saver, 1, torque_);
    DS_StartZapis(saver, 1);
    for (double t : {0.0, 0.0002, 0.0004})
        EXPECT_EQ(DS_SaveToFile(saver, 1, TSample(t).bytes), 0);
    DS_PriostZapis(saver, 5);
    DS_ProdolZapis(saver, 6);
    for (double t : {0.0006, 0.0008})
        DS_SaveToFile(saver, 1, TSample(t).bytes);
    DS_StopZapis(saver, 7);
    DS_Close(saver);

    const std::string folder = ExperimentFolder(root_.Path(), 0);
    EXPECT_EQ(EventList(folder, 1), (std::vector<std::string>{"1-Start (0.0000)", "5-Pause (0.0004)",
                                                              "6-Resume (0.0006)", "7-End (0.0008)"}));
    // One entry per sample row; 0.0002 carries no event, so its field is empty.
    EXPECT_EQ(Column(folder, 1, "Event"),
              (std::vector<std::string>{"1-Start", "", "5-Pause", "6-Resume", "7-End"}));
    EXPECT_EQ(Column(folder, 1, "Time"),
              (std::vector<std::string>{"0.0000", "0.0002", "0.0004", "0.0006", "0.0008"}));
}

// Events around the first sample: each case runs its calls (P pause, R resume, M mark, a number a
// sample at that time) between start 1 and stop 9.
TEST_F(DataSaver, EventsBeforeAndOnTheFirstSample) {
    // A start waits for a sample to date it. A resume before that sample takes its place, so
    // 1-Start is missing from the first case. A pause does not wait: with no sample yet it is
    // listed at 0.0000, reaches no row, and the start still lands on 0.5. Without samples the
    // start is never listed. Where start and mark share the sample at 0.1, the list keeps both but
    // the row's Event field holds the later one.
    struct {
        const char* what;
        std::vector<std::string> calls;
        std::vector<std::string> lines;
        std::vector<std::string> events;
    } cases[] = {
        {"resume right after start",
         {"R", "0.5", "0.6"},
         {"2-Resume (0.5000)", "9-End (0.6000)"},
         {"2-Resume", "9-End"}},
        {"pause before the first sample",
         {"P", "0.5", "0.6"},
         {"2-Pause (0.0000)", "1-Start (0.5000)", "9-End (0.6000)"},
         {"1-Start", "9-End"}},
        {"stop without samples", {}, {"9-End (0.0000)"}, {}},
        {"a mark on the start's sample",
         {"0.1", "M", "0.2"},
         {"1-Start (0.1000)", "2-Click (0.1000)", "9-End (0.2000)"},
         {"2-Click", "9-End"}},
    };
    // The cases share one archive, so each adds a contents row and the counter finds its folder,
    // also for the case without samples.
    int row = 0;
    for (const auto& c : cases) {
        DS_Saver* saver = NewSaver();
        AddChannel(saver, 2, force_);
        DS_StartZapis(saver, 1);
        for (const std::string& call : c.calls) {
            // Whatever is not one of the three letters goes to std::stod, which throws on text
            // that is no number.
            if (call == "P")
                DS_PriostZapis(saver, 2);
            else if (call == "R")
                DS_ProdolZapis(saver, 2);
            else if (call == "M")
                DS_UstSobOperator(saver, 2);
            else
                DS_SaveToFile(saver, 2, TSample(std::stod(call)).bytes);
        }
        DS_StopZapis(saver, 9);
        DS_Close(saver);
        const std::string folder = ExperimentFolder(root_.Path(), row++);
        EXPECT_EQ(EventList(folder, 2), c.lines) << c.what;
        EXPECT_EQ(Column(folder, 2, "Event"), c.events) << c.what;
    }
}

TEST_F(DataSaver, ContentsRowDescribesTheChannels) {
    // Longer than the comment field, which keeps the first 255 characters.
    const std::string comment(300, 'c');
    DS_Saver* saver = DS_CreateDSaver(comment.c_str(), root_.Path().c_str(), "123456789", 1, 0);
    TDescriptor example(0x12, 0x34, 0x56, true);
    TDescriptor torque(0x03, 0xF0, 0x00, false);
    // The fractions show that limits are cut toward zero, not rounded: 59.9 is stored as 59, 100.7
    // as 100 and -2.5 as -2.
    ASSERT_EQ(DS_CreateChannel(saver, 1, example.bytes, 59.9, -2.5, 100.7, 2000.2, 10, 0.1f), 0);
    ASSERT_EQ(DS_CreateChannel(saver, 3, torque.bytes, 1, 2, 3, 4, 5, 1.5f), 0);
    const std::time_t before = std::time(nullptr);
    DS_StartZapis(saver, 1);
    DS_SaveToFile(saver, 1, TSample(0).bytes);
    DS_StopZapis(saver, 2);
    DS_Close(saver);

    TDbfReader contents(ContentsPath(root_.Path()));
    ASSERT_EQ(contents.RecordCount(), 1);
    // Eight fields for the experiment itself and ten for each of the four slots: 8 + 4 * 10 = 48.
    ASSERT_EQ(contents.FieldCount(), 48);
    auto integer = [&](const char* name) { return contents.AsInteger(0, contents.RequireField(name)); };
    auto text = [&](const char* name) { return contents.AsText(0, contents.RequireField(name)); };
    EXPECT_EQ(integer("NumberExp"), 1);
    EXPECT_EQ(text("CommentExp"), comment.substr(0, 255));
    EXPECT_EQ(integer("KolDatch"), 2);
    EXPECT_EQ(text("IDDatch1"), "123456");
    EXPECT_EQ(text("TipDatch1"), "TV3K");
    EXPECT_EQ(integer("KolGraf1"), 3);
    EXPECT_EQ(integer("MaxTime1"), 59);
    EXPECT_EQ(integer("MaxBase1"), -2);
    EXPECT_EQ(integer("MaxSpeed1"), 100);
    EXPECT_EQ(integer("MaxPower1"), 2000);
    EXPECT_EQ(integer("AverFactor1"), 10);
    EXPECT_EQ(text("NBaseVal1"), "N");
    // 0.1f widened to double is 0.10000000149011612; the table holds it rounded to 15 significant
    // digits, so the exact comparison needs this literal.
    EXPECT_EQ(contents.AsDouble(0, contents.RequireField("MaxDopustBase1")), 0.100000001490116);
    EXPECT_EQ(text("IDDatch3"), "03f000");
    EXPECT_EQ(text("TipDatch3"), "RJ3");
    EXPECT_EQ(integer("KolGraf3"), 1);
    EXPECT_EQ(text("NBaseVal3"), "Nm");
    EXPECT_EQ(contents.AsDouble(0, contents.RequireField("MaxDopustBase3")), 1.5);
    // The empty slots hold numbers (zeros) and empty texts.
    for (int slot : {2, 4}) {
        // The slots' groups of ten fields follow one another, so slot 2 begins 10 fields after
        // IDDatch1 and slot 4 begins 30 after it.
        const int first = contents.RequireField("IDDatch1") + 10 * (slot - 1);
        for (int i = 0; i < 10; ++i) {
            const TDbfField& field = contents.Field(first + i);
            if (field.type == 'C')
                EXPECT_EQ(contents.AsText(0, first + i), "") << field.name;
            else
                EXPECT_EQ(contents.AsDouble(0, first + i), 0.0) << field.name;
        }
    }
    // The rate field keeps five characters of the nine given.
    EXPECT_EQ(text("SkorostZap"), "12345");
    // The hour has no leading zero: 9:05:07 matches, 09:05:07 does not.
    EXPECT_TRUE(std::regex_match(text("TimeStart"), std::regex("(1?[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")))
        << text("TimeStart");
    EXPECT_TRUE(std::regex_match(text("TimeStop"), std::regex("(1?[0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9]")));
    std::tm local{};
    const std::time_t start = before;
#ifdef _WIN32
    localtime_s(&local, &start);
#else
    localtime_r(&start, &local);
#endif
    const TDbfDate date = contents.AsDate(0, contents.RequireField("DateStart"));
    // The stored folder is relative to the archive root and has backslashes on every platform.
    const std::string expectedFolder = TArchiveNames::MonthFolder(date.year, date.month) + "\\" +
                                       TArchiveNames::DayFolder(date.day) + "\\Experiment.001";
    EXPECT_EQ(text("ImDirData"), expectedFolder);
    // Fails only if the year differs while the day of the month agrees. A New Year's midnight
    // between reading the clock and the start changes both, and passes.
    EXPECT_TRUE(date.year == local.tm_year + 1900 || date.day != local.tm_mday) << "a day passed meanwhile";

    // Slot 1 records speed and power, slot 3 does not; slot 2 has no files at all.
    const std::string folder = ExperimentFolder(root_.Path(), 0);
    EXPECT_EQ(TTextTableReader(DataTablePath(folder, 1)).FieldCount(), 6);
    EXPECT_EQ(TTextTableReader(DataTablePath(folder, 3)).FieldCount(), 4);
    // Slot 3 was given no sample, yet its table exists, with its fields and no rows.
    EXPECT_EQ(TTextTableReader(DataTablePath(folder, 3)).RowCount(), 0);
    EXPECT_FALSE(std::filesystem::exists(DataTablePath(folder, 2)));
    EXPECT_FALSE(std::filesystem::exists(TArchiveNames::Join(folder, "DataSob2.txt")));
}

TEST_F(DataSaver, CommentIsStoredInWindows1251) {
#ifdef _WIN32
    // The last digit is written \x35 because a hex escape takes in every hex digit that follows:
    // \xB9 with a plain 5 behind it would be read as one number.
    const char* comment = "\xC8\xF1\xEF\xFB\xF2\xE0\xED\xE8\xE5 \xB9\x35"; // the host's own code page
#else
    const char* comment = "Испытание №5";
#endif
    DS_Saver* saver = NewSaver(comment);
    AddChannel(saver, 1, force_);
    DS_StartZapis(saver, 1);
    DS_StopZapis(saver, 2);
    DS_Close(saver);
    TDbfReader contents(ContentsPath(root_.Path()));
    // The lower-case name finds CommentExp, as field lookup ignores case.
    EXPECT_EQ(contents.AsText(0, contents.RequireField("commentexp")),
              "\xC8\xF1\xEF\xFB\xF2\xE0\xED\xE8\xE5 \xB9\x35");
}

TEST_F(DataSaver, NumbersRestartInEachDayFolderAndFreedNumbersAreReused) {
    auto record = [&](const std::string& root) {
        DS_Saver* saver = NewSaver("x", root);
        AddChannel(saver, 4, force_);
        DS_StartZapis(saver, 1);
        DS_SaveToFile(saver, 4, TSample(0).bytes);
        DS_StopZapis(saver, 2);
        DS_Close(saver);
    };
    record(root_.Path());
    record(root_.Path());
    // Only the folder goes; its contents row stays, so the table ends with three rows, of which
    // the first and the last name the same folder.
    std::filesystem::remove_all(ExperimentFolder(root_.Path(), 0));
    // The same archive, given with its trailing separator, reuses the freed number.
    record(root_.PathWithSeparator());
    TDbfReader contents(ContentsPath(root_.Path()));
    ASSERT_EQ(contents.RecordCount(), 3);
    const int number = contents.RequireField("NumberExp"), folder = contents.RequireField("ImDirData");
    EXPECT_EQ(contents.AsInteger(0, number), 1);
    EXPECT_EQ(contents.AsInteger(1, number), 2);
    EXPECT_EQ(contents.AsInteger(2, number), 1);
    EXPECT_EQ(contents.AsText(2, folder), contents.AsText(0, folder));
    EXPECT_NE(contents.AsText(1, folder), contents.AsText(0, folder));
    // Only the tail is compared, since month and day vary: a backslash, Experiment and .002 make
    // 15 characters.
    EXPECT_EQ(contents.AsText(1, folder).substr(contents.AsText(1, folder).size() - 15), "\\Experiment.002");
    // Contents row 2 leads to the reused folder, whose list holds the start and the end.
    EXPECT_EQ(EventList(ExperimentFolder(root_.Path(), 2), 4).size(), 2u);
}

TEST_F(DataSaver, SlotsAreChecked) {
    DS_Saver* saver = NewSaver();
    EXPECT_EQ(DS_CreateChannel(saver, 0, force_.bytes, 1, 1, 1, 1, 1, 1), -1);
    EXPECT_EQ(DS_CreateChannel(saver, 5, force_.bytes, 1, 1, 1, 1, 1, 1), -1);
    AddChannel(saver, 2, force_);
    AddChannel(saver, 2, torque_); // a channel that does not record is replaced
    // Slots 1, 3 and 4 are in range but have no channel; 0, 5 and -1 are out of range. Both kinds
    // give -1.
    for (int slot : {0, 1, 3, 4, 5, -1})
        EXPECT_EQ(DS_SaveToFile(saver, slot, TSample(0).bytes), -1) << slot;
    // Samples before the start are ignored.
    EXPECT_EQ(DS_SaveToFile(saver, 2, TSample(7).bytes), 0);
    DS_StartZapis(saver, 1);
    DS_SaveToFile(saver, 2, TSample(1).bytes);
    // The result 1 tells a recording channel apart from a bad slot, which gives -1.
    EXPECT_EQ(DS_CreateChannel(saver, 2, force_.bytes, 1, 1, 1, 1, 1, 1), 1); // recording: kept
    DS_StopZapis(saver, 2);
    DS_Close(saver);
    const std::string folder = ExperimentFolder(root_.Path(), 0);
    // The sample at 7 was accepted with 0 before the start but left no row.
    EXPECT_EQ(Column(folder, 2, "Time"), std::vector<std::string>{"1.0000"});
    // Six fields and the ID 021001 are those of torque_: it replaced force_ before the start, and
    // the attempt during the recording changed nothing.
    EXPECT_EQ(TTextTableReader(DataTablePath(folder, 2)).FieldCount(), 6);
    TDbfReader contents(ContentsPath(root_.Path()));
    EXPECT_EQ(contents.AsInteger(0, contents.RequireField("KolDatch")), 1);
    EXPECT_EQ(contents.AsText(0, contents.RequireField("IDDatch2")), "021001");
}

} // namespace
