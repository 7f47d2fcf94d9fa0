// The whole road of an experiment: the simulator records 60 s (6 s when small) of four channels through the
// DS_ exports while a live client takes the same samples through the SC_ and CC_ exports; the archive is then
// read back with the archive's own readers, sample by sample and event by event.
#include "Recordedrun.h"

#include "Archivelayout.h"
#include "Archivenames.h"
#include "Dbfreader.h"
#include "Eventline.h"
#include "Numberformat.h"
#include "Sensormodel.h"
#include "Testsize.h"
#include "Texttablereader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Run().skipReason.empty()) {
            GTEST_SKIP() << Run().skipReason;
        }
        ASSERT_TRUE(Run().result.ok) << Run().result.error;
        ASSERT_FALSE(Run().result.experimentFolder.empty());
    }
    static const TRecordedRun& Run() { return TRecordedRun::Get(); }
    static std::string Folder() { return Run().result.experimentFolder; }
    // What the run's duration makes of `perSecond` per second of it.
    static int64_t Samples(int perSecond) { return std::llround(perSecond * Run().options.duration); }
};

// Collects the first few mismatches of a long comparison, so that one broken field does not print a
// million lines.
class TMismatches {
public:
    void Add(const std::string& what) {
        if (count_++ < 10) {
            text_ << what << "\n";
        }
    }
    int64_t Count() const { return count_; }
    std::string Text() const { return text_.str(); }

private:
    int64_t count_ = 0;
    std::ostringstream text_;
};

bool Near(const std::string& text, double expected, int decimals) {
    double value = 0;
    return TNumberFormat::Parse(text, value) &&
           std::fabs(value - expected) <= 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::fabs(expected);
}

TEST_F(EndToEnd, LiveClientReceivesEveryRecordSentWhileActive) {
    if (!Run().withClient) {
        GTEST_SKIP() << "Nexolink has no SC_/CC_ exports yet";
    }
    ASSERT_TRUE(Run().clientConnected) << Run().clientError;
    const auto& client = Run().client;
    EXPECT_TRUE(client.endSequence.has_value()) << "the end of the stream never arrived";
    EXPECT_EQ(client.missing, 0);
    EXPECT_EQ(client.outOfOrder, 0);
    EXPECT_EQ(client.badFrames, 0);
    EXPECT_FALSE(client.dropped);
    // The simulator waited for the client, so the client saw every sample of every channel, paused or not.
    EXPECT_EQ(client.firstSequence, 0);
    EXPECT_EQ(client.received, Run().result.recordsSent);
    for (int slot = 0; slot < 4; ++slot) {
        EXPECT_EQ(client.perSlot[slot], Samples(5000)) << "slot " << slot + 1;
    }
    EXPECT_TRUE(client.Complete());
}

TEST_F(EndToEnd, ContentsTableHoldsTheExperimentsRow) {
    const std::string root = Run().options.archive;
    TDbfReader contents(TArchiveNames::Join(root, TArchiveNames::ContentsFile));
    const std::string stored = TArchiveNames::StoredRelative(root, Folder());
    int row = -1;
    for (int record = 0; record < contents.RecordCount(); ++record) {
        if (contents.AsText(record, contents.RequireField("ImDirData")) == stored) {
            row = record;
        }
    }
    ASSERT_GE(row, 0) << "no contents row names " << stored;
    auto integer = [&](const std::string& field) {
        return contents.AsInteger(row, contents.RequireField(field));
    };
    auto text = [&](const std::string& field) { return contents.AsText(row, contents.RequireField(field)); };

    EXPECT_EQ(text("CommentExp"), "End-to-end run");
    EXPECT_EQ(text("SkorostZap"), "5000");
    EXPECT_EQ(integer("KolDatch"), 4);
    EXPECT_EQ(TArchiveNames::ExperimentFolder(integer("NumberExp")), fs::path(Folder()).filename().string());
    EXPECT_TRUE(contents.AsDate(row, contents.RequireField("DateStart")).Valid());
    struct TSlotRow {
        const char* id;
        const char* model;
        int graphs;
        int maxBase;
        const char* unit;
    };
    const TSlotRow slots[4] = {{"025031", "TV3K", 3, 200, "Nm"},
                               {"114032", "RJ1", 1, 5000, "N"},
                               {"025033", "TV3K", 3, 200, "Nm"},
                               {"114034", "RJ1", 1, 10000, "N"}};
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const TSlotRow& want = slots[slot - 1];
        const TSensorModel model(Run().options.slots[slot - 1], slot, Run().options.duration);
        EXPECT_EQ(text(TArchiveLayout::SlotField("IDDatch", slot)), want.id);
        EXPECT_EQ(text(TArchiveLayout::SlotField("TipDatch", slot)), want.model);
        EXPECT_EQ(integer(TArchiveLayout::SlotField("KolGraf", slot)), want.graphs);
        EXPECT_EQ(integer(TArchiveLayout::SlotField("MaxTime", slot)), Samples(1));
        EXPECT_EQ(integer(TArchiveLayout::SlotField("MaxBase", slot)), want.maxBase);
        EXPECT_EQ(integer(TArchiveLayout::SlotField("MaxSpeed", slot)), static_cast<int>(model.SpeedRange()));
        EXPECT_EQ(integer(TArchiveLayout::SlotField("MaxPower", slot)), static_cast<int>(model.PowerRange()));
        EXPECT_EQ(integer(TArchiveLayout::SlotField("AverFactor", slot)), 1);
        EXPECT_EQ(text(TArchiveLayout::SlotField("NBaseVal", slot)), want.unit);
        EXPECT_NEAR(
            contents.AsDouble(row, contents.RequireField(TArchiveLayout::SlotField("MaxDopustBase", slot))),
            model.BaseLimit(), 1e-6);
    }
}

TEST_F(EndToEnd, EventListsHoldEveryEventWithItsSample) {
    for (int slot = 1; slot <= 4; ++slot) {
        const auto lines =
            TEventLine::ReadList(TArchiveNames::Join(Folder(), TArchiveNames::EventListFile(slot)));
        EXPECT_EQ(lines, Run().expected.eventLines) << "slot " << slot;
    }
    // The options' events, worked out by hand: the mark at a quarter of the run lands on the sample
    // before it, the resume at 36 s (3.6 s when small) on the first sample after the pause.
    EXPECT_EQ(Run().expected.eventLines.size(), 6u);
    EXPECT_EQ(Run().expected.eventLines.front(), "1-Start (0.0000)");
    EXPECT_EQ(Run().expected.eventLines[3], TTestSize::Small() ? "4-Resume (3.6000)" : "4-Resume (36.0000)");
}

// Every row of every data table: the sample's time and values as the simulator produced them, with the
// decimals of the channel's formats, and the event texts on exactly the rows that carry them.
TEST_F(EndToEnd, DataTablesHoldEverySampleInOrder) {
    const auto& expected = Run().expected;
    EXPECT_EQ(Run().result.samplesPerChannel, static_cast<int64_t>(expected.sampleOfRow.size()));
    // 60 s (6 s) at 5000 samples per second, less the tenth of the run that is paused.
    EXPECT_EQ(static_cast<int64_t>(expected.sampleOfRow.size()), Samples(4500));
    const double step = 1.0 / 5000;
    for (int slot = 1; slot <= 4; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const TSensorModel model(Run().options.slots[slot - 1], slot, Run().options.duration);
        TTextTableReader table(TArchiveNames::Join(Folder(), TArchiveNames::DataTableFile(slot)));
        ASSERT_EQ(table.RowCount(), static_cast<int64_t>(expected.sampleOfRow.size()));
        const bool torque = model.HasSpeedAndPower();
        const int baseDecimals = torque ? 1 : 2; // scale codes 5 and 4
        const int time = table.FieldIndex("Time"), base = table.FieldIndex("BaseValue");
        const int speed = table.FieldIndex("Speed"), power = table.FieldIndex("Power");
        const int temperature = table.FieldIndex("Temperature"), event = table.FieldIndex("Event");
        ASSERT_EQ(speed >= 0 && power >= 0, torque);
        TMismatches mismatches;
        std::vector<std::string> fields;
        for (int64_t row = 0; row < table.RowCount(); ++row) {
            table.ReadRow(row, fields);
            const int64_t index = expected.sampleOfRow[row];
            const auto values = model.Values(index, index * step);
            const auto eventText = expected.rowEvent.find(row);
            const bool ok =
                Near(fields[time], index * step, 4) && Near(fields[base], values.base, baseDecimals) &&
                (!torque || (Near(fields[speed], values.speed, 2) && Near(fields[power], values.power, 1))) &&
                Near(fields[temperature], values.temperature, 1) &&
                fields[event] == (eventText != expected.rowEvent.end() ? eventText->second : "");
            if (!ok) {
                std::string shown;
                for (const auto& field : fields) {
                    shown += "[" + field + "]";
                }
                mismatches.Add("row " + std::to_string(row) + ": " + shown);
            }
        }
        EXPECT_EQ(mismatches.Count(), 0) << mismatches.Text();
    }
}

} // namespace
