// Reads a fixed-width text table: "<name>.txt" with its schema "<name>.sch" beside it (Textschema.h).
//
// Each row is RowWidth() bytes followed by CR LF, so row k is read directly at k x (RowWidth() + 2) without
// reading the rows before it. A fragment shorter than one row at the end of the file (a write cut short, for
// example by a full disk) is not counted as a row. A row that does not end with CR LF where the schema says
// it must raises TArchiveError naming the file (the schema does not match the rows).
#pragma once

#include "Textschema.h"

#include <cstdint>
#include <istream>
#include <memory>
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
    ~TTextTableReader();

    const std::string& FileName() const { return name_; }
    const TTextSchema& Schema() const { return schema_; }
    int64_t RowCount() const { return rowCount_; }
    int FieldCount() const { return static_cast<int>(schema_.fields.size()); }
    // Position of the field with that name, compared without regard to case; -1 if there is none.
    int FieldIndex(std::string_view name) const;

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

    std::string name_;
    TTextSchema schema_;
    std::unique_ptr<std::istream> data_;
    std::string rowBuffer_;
    int64_t rowCount_ = 0;
    int64_t bufferedRow_ = -1;
};
