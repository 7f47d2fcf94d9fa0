/*
 * Reads single rows of a fixed-width table through one private row buffer and turns each problem
 * into an error that names the table's file. Both constructors end in Open, and the reads by row
 * and by field go through RawRow, so they share its range and line-end checks.
 */
#include "Texttablereader.h"

#include "Archiveerror.h"

TTextTableReader::TTextTableReader(const std::string& dataPath) : table_(dataPath) {
    Open();
}

TTextTableReader::TTextTableReader(std::string_view schemaText, std::string data, const std::string& name)
    : table_(schemaText, std::move(data), name) {
    Open();
}

void TTextTableReader::Fail(const std::string& problem) const {
    throw TArchiveError(table_.Path(), problem);
}

void TTextTableReader::Open() {
    // A schema that does not describe the rows shows at once at the first and the last row.
    if (RowCount() > 0) {
        RawRow(0);
        RawRow(RowCount() - 1);
    }
}

// The pointer leads into row_, which the next call overwrites, so callers copy the texts out
// before reading another row.
const char* TTextTableReader::RawRow(int64_t row) {
    if (row < 0 || row >= RowCount())
        Fail("no row " + std::to_string(row) + " (the table has " + std::to_string(RowCount()) + ")");
    if (!table_.ReadRow(row, row_))
        Fail(DamagedRowProblem(row));
    return row_.data();
}

std::string TTextTableReader::DamagedRowProblem(int64_t row) const {
    // The 2 added bytes are the CR LF: a row width of 20 is reported as 22 bytes a row.
    return "row " + std::to_string(row) + " does not end where the schema says (" +
           std::to_string(table_.RowWidth() + 2) + " bytes a row): the schema does not match the data";
}

void TTextTableReader::ReadRow(int64_t row, std::vector<std::string>& fields) {
    const char* raw = RawRow(row);
    fields.resize(Schema().fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
        fields[i].assign(table_.FieldText(raw, static_cast<int>(i)));
}

std::vector<std::string> TTextTableReader::Row(int64_t row) {
    std::vector<std::string> fields;
    ReadRow(row, fields);
    return fields;
}

std::string TTextTableReader::Field(int64_t row, int field) {
    // Checked before RawRow, so a wrong field number is reported without reading the row.
    if (field < 0 || field >= FieldCount())
        Fail("no field number " + std::to_string(field));
    return std::string(table_.FieldText(RawRow(row), field));
}
