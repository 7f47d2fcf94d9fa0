// The data-quality check on a clean experiment and on copies with one planted fault of each kind.
#include "Archivenames.h"
#include "Experiment.h"
#include "Qualitycheck.h"
#include "Recordedarchive.h"
#include "Textschema.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

namespace fs = std::filesystem;
using analysis_test::TRecordedArchive;

namespace {

// Runs the quality check on the clean recording and then on damaged copies, comparing the findings
// with those each fault should cause. The clean archive is recorded once and must stay unchanged,
// because it is the source of the copies and of the expected values. A case makes its own copy,
// plants the fault in the table's bytes, and only then opens the experiment and checks it.
// Findings are reduced to sorted keys, so the order in which the check reports them does not
// matter.
const TRecordedArchive& Recorded() {
    static TRecordedArchive archive;
    return archive;
}

// A copy of the recorded archive whose data tables the test may damage.
class TDamagedCopy {
public:
    TDamagedCopy() {
        // Into a folder that does not exist yet: mingw's copy refuses an existing target folder.
        fs::copy(Recorded().Root(), Root(), fs::copy_options::recursive);
        // The experiment's folder is looked up while the copy is still intact, so the damaging
        // methods can find its tables afterwards.
        folder_ = TExperiment::Open(Root(), 1)->Info().folder;
    }

    std::string Root() const { return TArchiveNames::Join(root_.Path(), "archive"); }
    std::string Table(int slot) const {
        return TArchiveNames::Join(folder_, TArchiveNames::DataTableFile(slot));
    }

    // Overwrites one field of a row with text, blank-padded to the field's width.
    void SetField(int slot, int64_t row, const char* field, const std::string& text) const {
        const TTextSchema schema = TTextSchema::Read(TArchiveNames::SchemaPath(Table(slot)));
        // The field has to exist in the schema: its index is used without a check.
        const TTextField& f = schema.fields[static_cast<size_t>(schema.FieldIndex(field))];
        std::string padded = text;
        // Resizing pads short text with blanks and cuts text that is too long, so the fields next
        // to it keep their bytes.
        padded.resize(static_cast<size_t>(f.width), ' ');
        // Rows count from 0 and each takes its width plus two bytes for CR LF. With a row width of
        // 60, a field at offset 12 of row 10 would start at 10 * 62 + 12 = 632.
        Write(slot, row * (schema.RowWidth() + 2) + f.offset, padded);
    }

    // Replaces a row's CR LF.
    void BreakRowEnd(int slot, int64_t row) const {
        const TTextSchema schema = TTextSchema::Read(TArchiveNames::SchemaPath(Table(slot)));
        // Two bytes replace two bytes, so the file keeps its length and the later rows stay where
        // the schema expects them.
        Write(slot, row * (schema.RowWidth() + 2) + schema.RowWidth(), "xx");
    }

    static std::string TimeText(double time) {
        char text[32];
        std::snprintf(text, sizeof text, "%.4f", time);
        return text;
    }

private:
    void Write(int slot, int64_t offset, const std::string& bytes) const {
        // Opening for both input and output keeps the existing contents; output alone would empty
        // the table before the write.
        std::fstream file(Table(slot), std::ios::in | std::ios::out | std::ios::binary);
        file.seekp(offset);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(file.good());
    }

    TScratchFolder root_;
    std::string folder_;
};

using TKey = std::tuple<std::string, int, int64_t, int64_t>; // kind, slot, row, rows

std::vector<TKey> Keys(const std::vector<TFinding>& findings) {
    std::vector<TKey> keys;
    for (const TFinding& f : findings)
        keys.emplace_back(f.kind, f.slot, f.row, f.rows);
    // Orders by slot, then row, then kind, and the expected lists below must follow the same
    // order: on one row "clipping" comes before "physics". The number of rows does not take part
    // in the ordering.
    std::sort(keys.begin(), keys.end(), [](const TKey& a, const TKey& b) {
        return std::tie(std::get<1>(a), std::get<2>(a), std::get<0>(a)) <
               std::tie(std::get<1>(b), std::get<2>(b), std::get<0>(b));
    });
    return keys;
}

} // namespace

TEST(QualityCheck, CleanExperimentHasNoFindings) {
    auto experiment = TExperiment::Open(Recorded().Root(), 1);
    const std::vector<TFinding> findings = TQualityCheck::Experiment(*experiment);
    // Reports each unexpected finding with its place and text, which says more than a count would.
    for (const TFinding& f : findings)
        ADD_FAILURE() << f.kind << " slot " << f.slot << " row " << f.row << ": " << f.text;
    EXPECT_TRUE(TQualityCheck::Archive(Recorded().Root()).empty());
}

TEST(QualityCheck, FindsEachPlantedFault) {
    const auto& rows = Recorded().rows;
    struct TCase {
        const char* what;
        std::function<void(const TDamagedCopy&)> plant;
        std::vector<TKey> expected;
    };
    // The expected keys hold kind, slot, first row and number of rows. A single fault can break
    // two rules: speed 3000 on row 80 is at the range's end, and the stored power still belongs to
    // the original 1580. Repeating the time of row 29 on row 30 gives one finding, as row 31 at
    // 0.31 s is later again. A missing table has no row and uses -1.
    const TCase cases[] = {
        {"a field that is not a number",
         [](auto& c) { c.SetField(1, 10, "BaseValue", "abc"); },
         {{"schema", 1, 10, 1}}},
        {"a row that does not end where the schema says",
         [](auto& c) { c.BreakRowEnd(2, 20); },
         {{"schema", 2, 20, 1}}},
        {"time that does not increase",
         [&](auto& c) { c.SetField(2, 30, "Time", TDamagedCopy::TimeText(rows[29].time)); },
         {{"time", 2, 30, 1}}},
        {"a gap outside the pause",
         [&](auto& c) {
             // The whole stretch up to the pause moves by 0.3 s, so just one step is too long:
             // from 0.99 s to 1.30 s. Its last row lands at 2.29 s, still before the resume at
             // 3.00 s, and time keeps increasing.
             for (int i = 100; i < 200; ++i)
                 c.SetField(2, i, "Time", TDamagedCopy::TimeText(rows[i].time + 0.3));
         },
         {{"gap", 2, 100, 1}}},
        {"values at and beyond the force range",
         [](auto& c) {
             // Three neighbouring rows at the range make one finding of 3 rows. Row 63 keeps its
             // normal value, so row 64 starts a finding of its own.
             for (int i = 60; i < 63; ++i)
                 c.SetField(2, i, "BaseValue", "200.0");
             // The negative side counts too: the range limits the magnitude.
             c.SetField(2, 64, "BaseValue", "-250.0");
         },
         {{"clipping", 2, 60, 3}, {"clipping", 2, 64, 1}}},
        {"power that does not follow from torque and speed",
         [&](auto& c) { c.SetField(1, 70, "Power", std::to_string(rows[70].power + 5)); },
         {{"physics", 1, 70, 1}}},
        {"a clipped speed, which breaks the power too",
         [](auto& c) { c.SetField(1, 80, "Speed", "3000.000"); },
         {{"clipping", 1, 80, 1}, {"physics", 1, 80, 1}}},
        {"a missing data table", [](auto& c) { fs::remove(c.Table(2)); }, {{"file", 2, -1, 1}}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh copy for each case keeps the faults from adding up.
        TDamagedCopy copy;
        c.plant(copy);
        // Opening has to succeed even with a data table missing, so that the check can report it.
        auto experiment = TExperiment::Open(copy.Root(), 1);
        const std::vector<TFinding> findings = TQualityCheck::Experiment(*experiment);
        EXPECT_EQ(Keys(findings), c.expected);
        for (const TFinding& f : findings)
            // A damaged row has no time to tell.
            if (f.row >= 0 && !std::isnan(f.time)) {
                EXPECT_FALSE(f.experiment.empty());
                // The expected time is the row's undamaged one, with the pause's 100 rows added
                // from row 200 on. The tolerance admits the 0.3 s by which the gap case moves its
                // rows.
                EXPECT_NEAR(f.time, f.row < 200 ? f.row / 100.0 : (f.row + 100) / 100.0, 0.31) << f.text;
            }
    }
}
