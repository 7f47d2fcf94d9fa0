#include "Texttablereader.h"

#include "Archiveerror.h"
#include "Archivenames.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace {

// Bytes read at a time (at least one row), so that walking a table, every row or every eighth, costs few
// reads.
constexpr int64_t BytesPerRead = 64 * 1024;

} // namespace

TTextTableReader::TTextTableReader(const std::string& dataPath) : name_(dataPath) {
    schema_ = TTextSchema::Read(TArchiveNames::SchemaPath(dataPath));
    auto file = std::make_unique<std::ifstream>(dataPath, std::ios::binary);
    if (!*file)
        Fail("cannot open the data table" + TArchiveError::SystemReason());
    data_ = std::move(file);
    Open();
}

TTextTableReader::TTextTableReader(std::string_view schemaText, std::string data, const std::string& name)
    : name_(name) {
    schema_ = TTextSchema::Parse(schemaText, TArchiveNames::SchemaPath(name));
    data_ = std::make_unique<std::istringstream>(std::move(data));
    Open();
}

TTextTableReader::~TTextTableReader() = default;

void TTextTableReader::Fail(const std::string& problem) const {
    throw TArchiveError(name_, problem);
}

void TTextTableReader::Open() {
    data_->seekg(0, std::ios::end);
    std::streamoff size = data_->tellg();
    if (size < 0)
        Fail("cannot read the data table");
    const int64_t rowBytes = schema_.RowWidth() + 2;
    rowCount_ = static_cast<int64_t>(size) / rowBytes;
    // A schema that does not describe the rows shows at once at the first and the last row.
    if (rowCount_ > 0) {
        RawRow(0);
        RawRow(rowCount_ - 1);
    }
}

int TTextTableReader::FieldIndex(std::string_view name) const {
    return schema_.FieldIndex(name);
}

const char* TTextTableReader::RawRow(int64_t row) {
    if (row < 0 || row >= rowCount_)
        Fail("no row " + std::to_string(row) + " (the table has " + std::to_string(rowCount_) + ")");
    const int64_t rowBytes = schema_.RowWidth() + 2;
    const int64_t rows = static_cast<int64_t>(rowBuffer_.size()) / rowBytes;
    if (bufferedRow_ < 0 || row < bufferedRow_ || row >= bufferedRow_ + rows) {
        int64_t first = row;
        int64_t count = std::min(std::max<int64_t>(1, BytesPerRead / rowBytes), rowCount_ - first);
        rowBuffer_.resize(static_cast<size_t>(count * rowBytes));
        data_->clear();
        data_->seekg(static_cast<std::streamoff>(first * rowBytes));
        data_->read(rowBuffer_.data(), static_cast<std::streamsize>(rowBuffer_.size()));
        if (data_->gcount() != static_cast<std::streamsize>(rowBuffer_.size())) {
            bufferedRow_ = -1;
            rowBuffer_.clear();
            Fail("cannot read row " + std::to_string(row));
        }
        bufferedRow_ = first;
    }
    const char* start = rowBuffer_.data() + (row - bufferedRow_) * rowBytes;
    if (start[rowBytes - 2] != '\r' || start[rowBytes - 1] != '\n')
        Fail("row " + std::to_string(row) + " does not end where the schema says (" +
             std::to_string(rowBytes) + " bytes a row): the schema does not match the data");
    return start;
}

void TTextTableReader::ReadRow(int64_t row, std::vector<std::string>& fields) {
    const char* raw = RawRow(row);
    fields.resize(schema_.fields.size());
    for (size_t i = 0; i < schema_.fields.size(); ++i) {
        const TTextField& field = schema_.fields[i];
        std::string_view text(raw + field.offset, field.width);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
            text.remove_suffix(1);
        fields[i].assign(text);
    }
}

std::vector<std::string> TTextTableReader::Row(int64_t row) {
    std::vector<std::string> fields;
    ReadRow(row, fields);
    return fields;
}

std::string TTextTableReader::Field(int64_t row, int field) {
    if (field < 0 || field >= FieldCount())
        Fail("no field number " + std::to_string(field));
    const char* raw = RawRow(row);
    const TTextField& f = schema_.fields[field];
    std::string_view text(raw + f.offset, f.width);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    return std::string(text);
}
