#include "Texttablewriter.h"

#include "Archiveerror.h"
#include "Archivenames.h"

#include <cerrno>
#include <cstring>

namespace {

// Rows are gathered up to this size before they are handed to the file system.
constexpr size_t BufferBytes = 64 * 1024;

} // namespace

TTextTableWriter::TTextTableWriter(const std::string& dataPath, const TTextSchema& schema)
    : path_(dataPath), schema_(schema) {
    rowBytes_ = static_cast<size_t>(schema_.RowWidth()) + 2;
    if (schema_.fields.empty())
        Fail("a text table needs at least one field");
    std::FILE* existing = std::fopen(dataPath.c_str(), "rb");
    if (existing != nullptr) {
        std::fclose(existing);
    } else {
        schema_.Write(TArchiveNames::SchemaPath(dataPath));
    }
    errno = 0;
    file_ = std::fopen(dataPath.c_str(), "ab");
    if (file_ == nullptr)
        Fail("cannot open the data table for writing" + TArchiveError::SystemReason());
    // The rows are buffered here, whole; the C library's own buffer would split them.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    buffer_.resize(rowBytes_ > BufferBytes ? rowBytes_ : BufferBytes - BufferBytes % rowBytes_);
}

TTextTableWriter::~TTextTableWriter() {
    try {
        Close();
    } catch (const TArchiveError&) {
        // A destructor cannot report; Close is called first where the failure matters.
    }
}

void TTextTableWriter::Fail(const std::string& problem) const {
    throw TArchiveError(path_, problem);
}

void TTextTableWriter::Append() {
    if (file_ == nullptr)
        Fail("the data table is closed");
    if (used_ + rowBytes_ > buffer_.size())
        Flush();
    row_ = buffer_.data() + used_;
    std::memset(row_, ' ', rowBytes_ - 2);
    row_[rowBytes_ - 2] = '\r';
    row_[rowBytes_ - 1] = '\n';
}

void TTextTableWriter::SetField(int field, std::string_view text) {
    if (row_ == nullptr)
        Fail("no row was started");
    if (field < 0 || field >= static_cast<int>(schema_.fields.size()))
        Fail("no field number " + std::to_string(field));
    const TTextField& f = schema_.fields[field];
    size_t length = text.size() < static_cast<size_t>(f.width) ? text.size() : static_cast<size_t>(f.width);
    std::memcpy(row_ + f.offset, text.data(), length);
}

void TTextTableWriter::Post() {
    if (row_ == nullptr)
        Fail("no row was started");
    used_ += rowBytes_;
    row_ = nullptr;
}

void TTextTableWriter::Flush() {
    if (file_ == nullptr || used_ == 0)
        return;
    size_t pending = used_;
    // Whatever happens, these rows are not offered again: a retry could repeat what was partly written.
    used_ = 0;
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, pending, file_) != pending || std::fflush(file_) != 0)
        Fail("cannot write rows" + TArchiveError::SystemReason());
}

void TTextTableWriter::Close() {
    if (file_ == nullptr)
        return;
    row_ = nullptr;
    std::string problem;
    try {
        Flush();
    } catch (const TArchiveError& error) {
        problem = error.Problem();
    }
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0 && problem.empty())
        problem = "cannot close the data table" + TArchiveError::SystemReason();
    if (!problem.empty())
        Fail(problem);
}
