#include "Datatable.h"

#include "Archiveerror.h"
#include "Archivenames.h"
#include "Numberformat.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes per mapped block of a pass: large enough that mapping costs little per row, small enough that the
// pages of only one block at a time count in the viewer's memory. Each block is mapped within the file's
// length at that moment, so a file cut short by another program while a pass runs ends the pass early.
constexpr int64_t BlockBytes = 4 << 20;
// Rows of a pass fetched into the cache ahead of the one read.
constexpr int64_t PrefetchRows = 16;
constexpr int64_t CacheLine = 64;

// The blanks that pad a field; NULs count too, as for a field cut short.
bool AllBlank(std::string_view text) {
    static constexpr std::string_view Blanks = "                                ";
    if (text.size() <= Blanks.size() && std::memcmp(text.data(), Blanks.data(), text.size()) == 0)
        return true;
    for (char c : text)
        if (c != ' ' && c != '\0')
            return false;
    return true;
}

// The recorder writes fixed decimals ("-12,35"): such a text is read directly, exactly as the general
// parser would (an integer of at most 15 digits divided by a power of ten is correctly rounded).
bool ParseFixed(std::string_view text, double& value) {
    static constexpr double Powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = text.data();
    const char* const end = p + text.size();
    const bool negative = p < end && *p == '-';
    p += negative;
    const char* const first = p;
    const char* point = nullptr;
    uint64_t mantissa = 0; // more digits than are accepted wrap harmlessly
    for (; p < end; ++p) {
        const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - '0';
        if (digit <= 9)
            mantissa = mantissa * 10 + digit;
        else if ((*p == ',' || *p == '.') && !point)
            point = p;
        else
            break;
    }
    const int64_t digits = (p - first) - (point != nullptr);
    // Only the blanks that pad the field may follow.
    if (digits == 0 || digits > 15 || (p < end && *p != ' ') || !AllBlank({p, size_t(end - p)}))
        return false;
    const double magnitude = double(mantissa) / Powers[point ? p - point - 1 : 0];
    value = negative ? -magnitude : magnitude;
    return true;
}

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
    if (field < 0 || field >= static_cast<int>(FSchema.fields.size()))
        return false;
    const TTextField& f = FSchema.fields[static_cast<size_t>(field)];
    const std::string_view text(row + f.offset, static_cast<size_t>(f.width));
    if (ParseFixed(text, value))
        return true;
    const std::string_view trimmed = FieldText(row, field);
    return !trimmed.empty() && TNumberFormat::Parse(trimmed, value);
}

// ---- TCursor ---------------------------------------------------------------------------------------

TDataTable::TCursor::TCursor(TDataTable& table, int64_t first, int64_t step)
    : FTable(table), FFile(table.Path().toStdString()), FStep(std::max<int64_t>(step, 1)), FNext(first) {}

bool TDataTable::TCursor::Fill() {
    const int64_t stride = FTable.Stride();
    const int64_t rows = std::min(std::max<int64_t>(BlockBytes / stride, 1), FTable.RowCount() - FNext);
    int64_t mapped = 0;
    FBlock = FFile.View(FNext * stride, rows * stride, mapped);
    FBlockFirstRow = FNext;
    FBlockRows = mapped / stride;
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
    const char* at = FBlock + (row - FBlockFirstRow) * FTable.Stride();
    // The rows of a pass lie too far apart for the processor to fetch them ahead by itself; a row asked
    // for only when its turn comes costs a wait on memory for each.
    const int64_t ahead = (row + PrefetchRows * FStep - FBlockFirstRow) * FTable.Stride();
    if (ahead + FTable.Stride() <= FBlockRows * FTable.Stride()) {
        for (int64_t line = 0; line < FTable.Stride(); line += CacheLine)
            __builtin_prefetch(FBlock + ahead + line);
        __builtin_prefetch(FBlock + ahead + FTable.Stride() - 1); // a row may reach one line further
    }
    intact = EndsWithLineEnd(at, FTable.FRowWidth);
    return at;
}
