// Reads a fixed-width text table as whole rows of texts, strictly: the table's cursor and row reads are
// TDataTable's (Datatable.h); this reader adds the checks a tool that takes every row wants. A row that
// does not end with CR LF where the schema says it must raises TArchiveError naming the file (the schema
// does not match the rows); the first and the last row are checked on opening.
#pragma once

#include "Datatable.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TTextTableReader {
public:
    // Opens the data table at dataPath and reads the schema beside it. TArchiveError naming the file that
    // is missing, unreadable or does not match.
    explicit TTextTableReader(const std::string& dataPath);
    // A table held in memory; `name` stands for the file in error messages.
    TTextTableReader(std::string_view schemaText, std::string data, const std::string& name);

    const std::string& FileName() const { return table_.Path(); }
    const TTextSchema& Schema() const { return table_.Schema(); }
    int64_t RowCount() const { return table_.RowCount(); }
    int FieldCount() const { return static_cast<int>(table_.Schema().fields.size()); }
    // Position of the field with that name, compared without regard to case; -1 if there is none.
    int FieldIndex(std::string_view name) const { return table_.FieldIndex(name); }
    // The table underneath, for a pass with its cursor over rows this reader has checked on opening.
    const TDataTable& Table() const { return table_; }
    // What ReadRow reports for a row that does not end where the schema says.
    std::string DamagedRowProblem(int64_t row) const;

    // Reads row `row` (0-based) into `fields`, one text per field with trailing blanks removed (bytes as
    // stored, Windows-1251). TArchiveError for a row outside the table or a damaged row.
    void ReadRow(int64_t row, std::vector<std::string>& fields);
    std::vector<std::string> Row(int64_t row);
    // One field of a row.
    std::string Field(int64_t row, int field);

private:
    void Open();
    const char* RawRow(int64_t row);
    [[noreturn]] void Fail(const std::string& problem) const;

    TDataTable table_;
    std::string row_;
};
