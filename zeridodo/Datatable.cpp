#include "Datatable.h"

#include "Archiveerror.h"
#include "Archivenames.h"
#include "Numberformat.h"

#include <algorithm>
#include <cstring>

namespace {

// Rows per block of a pass: about a mebibyte, large enough that the file is read at its sequential speed.
constexpr int64_t BlockBytes = 1 << 20;

bool EndsWithLineEnd(const char* row, int width) {
    return row[width] == '\r' && row[width + 1] == '\n';
}

} // namespace

TDataTable::TDataTable(const QString& dataPath) : FPath(dataPath), FFile(dataPath) {
    const std::string path = dataPath.toStdString();
    FSchema = TTextSchema::Read(TArchiveNames::SchemaPath(path));
    FRowWidth = FSchema.RowWidth();
    if (!FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw TArchiveError(path, "cannot be opened: " + FFile.errorString().toStdString());
    // A fragment shorter than a row at the end (a write cut short) is not a row.
    FRowCount = FFile.size() / Stride();
    std::string first;
    if (FRowCount > 0 && !ReadRow(0, first))
        throw TArchiveError(path, "the rows do not match the field description (no line end after " +
                                      std::to_string(FRowWidth) + " characters)");
}

bool TDataTable::ReadRow(int64_t row, std::string& bytes) {
    bytes.assign(static_cast<size_t>(Stride()), ' ');
    if (row < 0 || row >= FRowCount || !FFile.seek(row * Stride()) ||
        FFile.read(bytes.data(), Stride()) != Stride()) {
        bytes.assign(static_cast<size_t>(FRowWidth), ' ');
        return false;
    }
    const bool intact = EndsWithLineEnd(bytes.data(), FRowWidth);
    bytes.resize(static_cast<size_t>(FRowWidth));
    return intact;
}

std::string_view TDataTable::FieldText(const char* row, int field) const {
    if (field < 0 || field >= static_cast<int>(FSchema.fields.size()))
        return {};
    const TTextField& f = FSchema.fields[static_cast<size_t>(field)];
    std::string_view text(row + f.offset, static_cast<size_t>(f.width));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    return text;
}

bool TDataTable::FieldValue(const char* row, int field, double& value) const {
    const std::string_view text = FieldText(row, field);
    return !text.empty() && TNumberFormat::Parse(text, value);
}

// ---- TCursor ---------------------------------------------------------------------------------------

TDataTable::TCursor::TCursor(TDataTable& table, int64_t first, int64_t step)
    : FTable(table), FFile(table.Path()), FStep(std::max<int64_t>(step, 1)), FNext(first) {
    FFile.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

bool TDataTable::TCursor::Fill() {
    const int64_t stride = FTable.Stride();
    const int64_t rows = std::min(std::max<int64_t>(BlockBytes / stride, 1), FTable.RowCount() - FNext);
    FBlock.resize(static_cast<size_t>(rows * stride));
    if (!FFile.isOpen() || !FFile.seek(FNext * stride))
        return false;
    const int64_t got = FFile.read(FBlock.data(), rows * stride);
    FBlockFirstRow = FNext;
    FBlockRows = got > 0 ? got / stride : 0;
    return FBlockRows > 0;
}

const char* TDataTable::TCursor::Next(int64_t& row, bool& intact) {
    if (FNext < 0 || FNext >= FTable.RowCount())
        return nullptr;
    if (FNext < FBlockFirstRow || FNext >= FBlockFirstRow + FBlockRows) {
        if (!Fill())
            return nullptr;
    }
    row = FNext;
    FNext += FStep;
    const char* at = FBlock.data() + (row - FBlockFirstRow) * FTable.Stride();
    intact = EndsWithLineEnd(at, FTable.FRowWidth);
    return at;
}
