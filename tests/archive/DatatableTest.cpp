#include "Datatable.h"
#include "Archiveerror.h"
#include "Archivelayout.h"
#include "Archivenames.h"
#include "Scratchfolder.h"
#include "Texttablewriter.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

// The schema of a one-graph channel: 42 bytes a row, 44 with the line end.
constexpr int64_t Stride = 44;

std::string WriteRows(const TScratchFolder& folder, int rows) {
    const std::string path = folder.File(TArchiveNames::DataTableFile(1));
    TTextTableWriter writer(path, TArchiveLayout::DataTableSchema(1, false));
    for (int k = 0; k < rows; ++k) {
        writer.Append();
        writer.SetField(0, std::to_string(k));
        writer.Post();
    }
    writer.Close();
    return path;
}

TEST(DataTable, AFirstLineEndBeforeTheSchemasRowWidthIsAMismatchEvenWithoutAWholeRow) {
    const std::string schema = TArchiveLayout::DataTableSchema(1, false).Text();
    const std::string row = std::string(42, ' ') + "\r\n";
    struct {
        const char* what;
        std::string data;
        bool accepted;
        int64_t rows;
    } cases[] = {
        {"an empty table", "", true, 0},
        {"a first row cut short", row.substr(0, 30), true, 0},
        {"one row and a fragment", row + row.substr(0, 10), true, 1},
        {"rows narrower than the schema, fewer bytes than one row", "12345\r\n67890\r\n", false, 0},
        {"rows wider than the schema", std::string(50, ' ') + "\r\n", false, 0},
    };
    for (const auto& c : cases) {
        try {
            TDataTable table(schema, c.data, "DataChannel1.txt");
            EXPECT_TRUE(c.accepted) << c.what;
            EXPECT_EQ(table.RowCount(), c.rows) << c.what;
        } catch (const TArchiveError& error) {
            EXPECT_FALSE(c.accepted) << c.what;
            EXPECT_EQ(error.File(), "DataChannel1.txt") << c.what;
        }
    }
}

// Another program cuts the file short while a pass runs: the pass delivers what it read before the cut
// and ends at the new end, every row it gives intact and in order; the grid's rows past the end read as
// damaged.
TEST(DataTable, AFileCutShortWhileAPassRunsEndsThePassAtItsNewEnd) {
    const int64_t rows = 60000; // a few of the pass's blocks
    const struct {
        int64_t bytes;
        int64_t rowsLeft; // -1: the cut falls into the block read first, which the pass still delivers
    } cuts[] = {{0, -1}, {40000 * Stride + Stride / 2, 40000}, {59999 * Stride, 59999}};
    for (const auto& cut : cuts) {
        TScratchFolder folder;
        const std::string path = WriteRows(folder, int(rows));
        TDataTable table(path);
        ASSERT_EQ(table.RowCount(), rows);
        std::string bytes;
        ASSERT_TRUE(table.ReadRow(rows - 1, bytes));
        TDataTable::TCursor cursor(table, 0, 1);
        int64_t row = -1, count = 0;
        bool intact = false;
        ASSERT_TRUE(cursor.Next(row, intact)); // the first block is read now
        ++count;
        // Windows refuses to cut short a file while a view of it is mapped: the pass then reads it all.
        std::error_code refused;
        std::filesystem::resize_file(path, uintmax_t(cut.bytes), refused);
        while (cursor.Next(row, intact)) {
            EXPECT_TRUE(intact) << row;
            EXPECT_EQ(row, count);
            ++count;
        }
        if (refused)
            EXPECT_EQ(count, rows);
        else if (cut.rowsLeft < 0)
            EXPECT_LT(count, rows);
        else
            EXPECT_EQ(count, cut.rowsLeft) << cut.bytes;
        if (refused)
            continue;
        EXPECT_FALSE(table.ReadRow(rows - 1, bytes)) << cut.bytes;
        EXPECT_EQ(table.ReadRow(0, bytes), cut.bytes > 0) << cut.bytes;
    }
}

} // namespace
