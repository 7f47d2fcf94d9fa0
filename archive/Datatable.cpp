#include "Datatable.h"

#include "Archiveerror.h"
#include "Archivenames.h"
#include "Cpuhints.h"
#include "Mappedfile.h"
#include "Numberformat.h"

#include <algorithm>
#include <cstring>

namespace {

// Bytes per block a pass reads: large enough that a read costs little per row, small enough to stay in the
// processor's cache between the copy and the parse, and one buffer of it is all the memory a pass holds
// of the file. A pass reads rather than maps its blocks: mapping, populating and releasing a view per
// block cost about as much as the whole copy. Each read ends at the file's length at that moment, so a
// file cut short by another program while a pass runs ends the pass early.
constexpr int64_t BlockBytes = 256 << 10;
// The grid asks for rows near each other: they are read from a smaller block.
constexpr int64_t RowBlockBytes = 64 << 10;
// Rows of a pass fetched into the cache ahead of the one read.
constexpr int64_t PrefetchRows = 16;

bool EndsWithLineEnd(const char* row, int width) {
    return row[width] == '\r' && row[width + 1] == '\n';
}

} // namespace

TDataTable::TDataTable(const std::string& dataPath) : FPath(dataPath) {
    FSchema = TTextSchema::Read(TArchiveNames::SchemaPath(dataPath));
    FRowWidth = FSchema.RowWidth();
    FRowFile = std::make_unique<TMappedFile>(dataPath);
    const int64_t size = FRowFile->IsOpen() ? FRowFile->Size() : -1;
    if (size < 0)
        throw TArchiveError(dataPath, "cannot be opened" + TArchiveError::SystemReason());
    CountRows(size);
}

TDataTable::TDataTable(std::string_view schemaText, std::string data, const std::string& name)
    : FPath(name), FMemory(std::move(data)) {
    FSchema = TTextSchema::Parse(schemaText, TArchiveNames::SchemaPath(name));
    FRowWidth = FSchema.RowWidth();
    CountRows(int64_t(FMemory.size()));
}

TDataTable::~TDataTable() = default;

void TDataTable::CountRows(int64_t size) {
    FRowCount = size / Stride();
    if (size == 0)
        return;
    int64_t got = 0;
    const char* first = View(FRowFile.get(), 0, std::min(size, Stride()), got);
    CheckLineEnd(first, got);
}

// The first line end tells whether the rows are as wide as the schema says; a file holding less than one
// row shows it too, unless it is a first row cut short (no line end at all).
void TDataTable::CheckLineEnd(const char* bytes, int64_t length) const {
    const bool whole = length >= Stride();
    const bool matches =
        whole ? EndsWithLineEnd(bytes, FRowWidth)
              : !bytes || std::string_view(bytes, size_t(length)).find("\r\n") == std::string_view::npos;
    if (!matches)
        throw TArchiveError(FPath, "the rows do not match the field description (no line end after " +
                                       std::to_string(FRowWidth) + " characters)");
}

const char* TDataTable::View(TMappedFile* file, int64_t offset, int64_t length, int64_t& got) const {
    if (file)
        return file->View(offset, length, got);
    got = std::clamp<int64_t>(int64_t(FMemory.size()) - offset, 0, length);
    return got > 0 ? FMemory.data() + offset : nullptr;
}

bool TDataTable::ReadRow(int64_t row, std::string& bytes) {
    bytes.assign(static_cast<size_t>(FRowWidth), ' ');
    if (row < 0 || row >= FRowCount)
        return false;
    if (row < FRowBlockFirst || row >= FRowBlockFirst + FRowBlockRows) {
        int64_t got = 0;
        const int64_t rows = std::min(std::max<int64_t>(RowBlockBytes / Stride(), 1), FRowCount - row);
        FRowBlock = View(FRowFile.get(), row * Stride(), rows * Stride(), got);
        FRowBlockFirst = row;
        FRowBlockRows = got / Stride();
        if (FRowBlockRows == 0)
            return false;
    }
    const char* at = FRowBlock + (row - FRowBlockFirst) * Stride();
    bytes.assign(at, static_cast<size_t>(FRowWidth));
    const bool intact = EndsWithLineEnd(at, FRowWidth);
    // Past the new end of a file cut short the block reads as zeros; the next row asked for maps anew.
    if (FRowFile && FRowFile->ViewCut())
        FRowBlockRows = 0;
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
    return TNumberFormat::ParseField({row + f.offset, static_cast<size_t>(f.width)}, value);
}

// ---- TCursor ---------------------------------------------------------------------------------------

TDataTable::TCursor::TCursor(const TDataTable& table, int64_t first, int64_t step, int64_t end)
    : FTable(table), FStride(table.Stride()), FStep(std::max<int64_t>(step, 1)), FNext(first),
      FEnd(end < 0 ? table.RowCount() : std::min(end, table.RowCount())) {
    if (!table.FRowFile || first >= FEnd)
        return;
    FFile = std::make_unique<TMappedFile>(table.Path());
    const int64_t rows = std::min(std::max(BlockBytes / FStride, int64_t(1)), FEnd - first);
    FBuffer.resize(size_t(rows * FStride));
}

TDataTable::TCursor::~TCursor() = default;

bool TDataTable::TCursor::Fill() {
    const int64_t rows = std::min(std::max<int64_t>(BlockBytes / FStride, 1), FEnd - FNext);
    int64_t got = 0;
    if (FFile) {
        got = FFile->Read(FNext * FStride, FBuffer.data(), rows * FStride);
        FBlock = FBuffer.data();
    } else
        FBlock = FTable.View(nullptr, FNext * FStride, rows * FStride, got);
    FBlockFirstRow = FNext;
    FBlockRows = got / FStride;
    return FBlockRows > 0;
}

// A row that looks damaged may lie past the new end of a file cut short: then the pass ends there.
bool TDataTable::TCursor::FileCut(int64_t row) {
    if (!FFile || FFile->Size() >= (row + 1) * FStride)
        return false;
    FNext = FEnd;
    return true;
}

const char* TDataTable::TCursor::Next(int64_t& row, bool& intact) {
    if (FNext < 0 || FNext >= FEnd)
        return nullptr;
    if (FNext < FBlockFirstRow || FNext >= FBlockFirstRow + FBlockRows) {
        if (!Fill())
            return nullptr;
    }
    row = FNext;
    FNext += FStep;
    const char* at = FBlock + (row - FBlockFirstRow) * FStride;
    // The rows of a pass lie too far apart for the processor to fetch them ahead by itself; a row asked
    // for only when its turn comes costs a wait on memory for each. (Kept in this loop: moved into a
    // function of its own, the pass measured a third slower.)
    const int64_t ahead = (row + PrefetchRows * FStep - FBlockFirstRow) * FStride;
    if (ahead + FStride <= FBlockRows * FStride) {
        for (int64_t line = 0; line < FStride; line += TCpuHints::CacheLine)
            TCpuHints::Prefetch(FBlock + ahead + line);
        TCpuHints::Prefetch(FBlock + ahead + FStride - 1); // a row may reach one line further
    }
    intact = EndsWithLineEnd(at, FTable.FRowWidth);
    // Past the new end of a file cut short the block reads as zeros, so such a row shows as damaged.
    if (!intact && FileCut(row))
        return nullptr;
    return at;
}
