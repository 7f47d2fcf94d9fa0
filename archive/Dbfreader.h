// Reads a dBASE level 7 table (see Dbfformat.h) whole into memory and gives its values by record and field.
//
// Every structural fault (a header shorter than its sizes say, descriptors past the header, a record size
// that does not match the fields, records past the end of the file, unknown field types) raises
// TArchiveError naming the file when the table is opened; values are read only inside the checked records.
#pragma once

#include "Dbfformat.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TDbfReader {
public:
    // Reads and checks the file. TArchiveError naming the file if it is missing, unreadable or damaged.
    explicit TDbfReader(const std::string& path);
    // Checks the bytes of a table; `name` stands for the file in error messages.
    TDbfReader(std::string bytes, const std::string& name);

    const std::string& FileName() const { return name_; }
    TDbfDate LastUpdate() const { return lastUpdate_; }
    int RecordCount() const { return recordCount_; }
    // Bytes before the first record, as the header gives them.
    int HeaderSize() const { return headerSize_; }
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    const TDbfField& Field(int field) const;
    // Position of the field with that name, compared without regard to case; -1 if there is none.
    int FieldIndex(std::string_view name) const;
    // As FieldIndex, but a missing field raises TArchiveError naming the field and the file.
    int RequireField(std::string_view name) const;

    // The functions below raise TArchiveError for a record or field outside the table.
    bool IsDeleted(int record) const;
    // True for an empty value: all zero bytes (I, O), blanks (D, N, F, C).
    bool IsEmpty(int record, int field) const;
    // I, N, F (the latter two if integral and within 32 bits). An empty value or another type raises
    // TArchiveError.
    int32_t AsInteger(int record, int field) const;
    // O, I, N, F. An empty value or another type raises TArchiveError.
    double AsDouble(int record, int field) const;
    // D; an empty date gives an invalid TDbfDate (all zero). Another type raises TArchiveError.
    TDbfDate AsDate(int record, int field) const;
    // The field's bytes as they stand (Windows-1251 for C), trailing blanks and NULs removed; any type.
    std::string AsText(int record, int field) const;

private:
    void Check();
    const unsigned char* Value(int record, int field) const;
    [[noreturn]] void Fail(const std::string& problem) const;

    std::string name_;
    std::string bytes_;
    std::vector<TDbfField> fields_;
    std::vector<int> offsets_; // of each field inside a record
    TDbfDate lastUpdate_;
    int recordCount_ = 0;
    int headerSize_ = 0;
    int recordSize_ = 0;
};
