/*
 * Creates empty tables and appends records to existing ones. A record is built in memory: Append
 * starts it, the setters fill its fields, and Post writes it to the file and then raises the count
 * in the header. The field layout is taken from a reader that has already checked the table, and
 * the header size and record count kept here give the place of the next record. The writer owns
 * its open file until Close or the destructor releases it.
 */
#include "Dbfwriter.h"

#include "Archiveerror.h"
#include "Archivenames.h"
#include "Dbfreader.h"

#include <cerrno>
#include <cstring>

namespace {

// Writes the low byte first: 213 in two bytes is D5 00. Bits above the given number of bytes are
// dropped.
void WriteLittleEndian(uint32_t value, int bytes, unsigned char* out) {
    for (int i = 0; i < bytes; ++i) {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

void WriteDate(const TDbfDate& date, unsigned char* out3) {
    // The year is kept as the distance from 1900 in one byte, so 2024 is stored as 124 and 2155 is
    // the last year that fits.
    out3[0] = static_cast<unsigned char>(date.year - 1900);
    out3[1] = static_cast<unsigned char>(date.month);
    out3[2] = static_cast<unsigned char>(date.day);
}

} // namespace

std::string TDbfWriter::EmptyTable(const std::string& path, const std::vector<TDbfField>& fields,
                                   const TDbfDate& today) {
    // Starts at 1 for the deletion byte in front of the fields.
    int recordSize = 1;
    for (const TDbfField& field : fields)
        recordSize += field.length;
    const int headerSize =
        TDbfFormat::HeaderSize + TDbfFormat::DescriptorSize * static_cast<int>(fields.size()) + 1;
    // Both sizes are stored in two bytes of the header, so 65535 is the limit.
    if (headerSize > 0xFFFF || recordSize > 0xFFFF)
        throw TArchiveError(path, "too many or too wide fields for a dBASE table");

    // One byte more than the header, for the end mark. The zero fill also supplies the record
    // count, the reserved bytes and the padding after each name.
    std::string bytes(headerSize + 1, '\0');
    auto* head = reinterpret_cast<unsigned char*>(bytes.data());
    head[0] = TDbfFormat::Version;
    WriteDate(today, &head[1]);
    WriteLittleEndian(0, 4, &head[4]);
    WriteLittleEndian(headerSize, 2, &head[8]);
    WriteLittleEndian(recordSize, 2, &head[10]);
    head[29] = TDbfFormat::LanguageDriverId;
    std::memcpy(&bytes[32], TDbfFormat::LanguageDriverName, std::strlen(TDbfFormat::LanguageDriverName));
    auto* descriptor = reinterpret_cast<unsigned char*>(&bytes[TDbfFormat::HeaderSize]);
    for (const TDbfField& field : fields) {
        // Checked before the copy: a name of at most 31 bytes leaves a closing zero in its 32-byte
        // place, and a length up to 255 fits its single byte.
        if (field.name.empty() || field.name.size() > TDbfFormat::MaxNameLength || field.length < 1 ||
            field.length > 255)
            throw TArchiveError(path, "invalid field definition " + field.name);
        std::memcpy(descriptor, field.name.data(), field.name.size());
        descriptor[32] = static_cast<unsigned char>(field.type);
        descriptor[33] = static_cast<unsigned char>(field.length);
        descriptor[34] = static_cast<unsigned char>(field.decimals);
        descriptor += TDbfFormat::DescriptorSize;
    }
    head[headerSize - 1] = TDbfFormat::Terminator;
    head[headerSize] = TDbfFormat::EndOfFile;
    return bytes;
}

void TDbfWriter::Create(const std::string& path, const std::vector<TDbfField>& fields,
                        const TDbfDate& today) {
    // Built before the file is opened, because opening with "wb" empties an existing file; a bad
    // field list thus leaves the disk untouched.
    const std::string bytes = EmptyTable(path, fields, today);
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw TArchiveError(path, "cannot create the table" + TArchiveError::SystemReason());
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // The flush stands first so that it runs even after a short write.
    written = std::fflush(file) == 0 && written;
    // Taken before fclose, which may change errno.
    std::string reason = TArchiveError::SystemReason();
    bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        throw TArchiveError(path, "cannot write the table" + reason);
}

TDbfWriter::TDbfWriter(const std::string& path) : path_(path) {
    // Reading the table first means a damaged one throws before it is opened for writing. The mode
    // "r+b" then keeps its contents.
    TakeStructure(TDbfReader(path));
    errno = 0;
    file_ = std::fopen(path.c_str(), "r+b");
    if (file_ == nullptr)
        Fail("cannot open the table for writing" + TArchiveError::SystemReason());
}

// Takes over a stream that is already open: the destructor or Close will close it, so the caller
// must not. The table must describe that same file, since its sizes decide where Post writes.
TDbfWriter::TDbfWriter(const std::string& path, std::FILE* file, const TDbfReader& table)
    : path_(path), file_(file) {
    TakeStructure(table);
}

void TDbfWriter::TakeStructure(const TDbfReader& table) {
    for (int i = 0; i < table.FieldCount(); ++i)
        fields_.push_back(table.Field(i));
    int offset = 1;
    for (const TDbfField& field : fields_) {
        offsets_.push_back(offset);
        offset += field.length;
    }
    // After the last field the running offset equals the full record size.
    recordSize_ = offset;
    recordCount_ = table.RecordCount();
    // The header may hold more than the descriptors (field properties of other writers).
    headerSize_ = table.HeaderSize();
}

TDbfWriter::~TDbfWriter() {
    // A failure here goes unreported; a caller who needs to know calls Close.
    if (file_ != nullptr)
        std::fclose(file_);
}

void TDbfWriter::Fail(const std::string& problem) const {
    throw TArchiveError(path_, problem);
}

int TDbfWriter::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (TArchiveNames::EqualNoCase(fields_[i].name, name))
            return static_cast<int>(i);
    return -1;
}

void TDbfWriter::Append() {
    record_.assign(recordSize_, ' ');
    for (size_t i = 0; i < fields_.size(); ++i) {
        unsigned char* value = &record_[offsets_[i]];
        if (fields_[i].type == 'I')
            TDbfFormat::EncodeInteger(0, value);
        else if (fields_[i].type == 'O')
            TDbfFormat::EncodeDouble(0.0, value);
    }
}

unsigned char* TDbfWriter::FieldBytes(int field, char type) {
    // A started record has at least its deletion byte, so an empty buffer means that Append was
    // not called since the last Post.
    if (record_.empty())
        Fail("no record was started");
    if (field < 0 || field >= static_cast<int>(fields_.size()))
        Fail("no field number " + std::to_string(field));
    // The types must match exactly, because each setter writes a fixed number of bytes that only
    // its own type is sure to have.
    if (fields_[field].type != type)
        Fail("field " + fields_[field].name + " is of type '" + std::string(1, fields_[field].type) +
             "', not '" + std::string(1, type) + "'");
    return &record_[offsets_[field]];
}

void TDbfWriter::SetInteger(int field, int32_t value) {
    TDbfFormat::EncodeInteger(value, FieldBytes(field, 'I'));
}

void TDbfWriter::SetDouble(int field, double value) {
    TDbfFormat::EncodeDouble(value, FieldBytes(field, 'O'));
}

void TDbfWriter::SetDate(int field, const TDbfDate& date) {
    TDbfFormat::EncodeDate(date, FieldBytes(field, 'D'));
}

void TDbfWriter::SetText(int field, std::string_view text) {
    unsigned char* value = FieldBytes(field, 'C');
    size_t width = static_cast<size_t>(fields_[field].length);
    // Blanking the whole field first leaves nothing of a longer text set before. "abc" in a field
    // of 10 is followed by 7 blanks; a text of 12 bytes loses its last 2.
    std::memset(value, ' ', width);
    std::memcpy(value, text.data(), text.size() < width ? text.size() : width);
}

void TDbfWriter::Post(const TDbfDate& today) {
    if (record_.empty())
        Fail("no record was started");
    if (file_ == nullptr)
        Fail("the table is closed");
    // The end mark travels in the same write as the record. The position is that of the old mark,
    // which the record overwrites: a header of 213 bytes and 2 records of 25 give 263.
    record_.push_back(TDbfFormat::EndOfFile);
    const long position = static_cast<long>(headerSize_) + static_cast<long>(recordCount_) * recordSize_;
    errno = 0;
    if (std::fseek(file_, position, SEEK_SET) != 0 ||
        std::fwrite(record_.data(), 1, record_.size(), file_) != record_.size() || std::fflush(file_) != 0)
        Fail("cannot append the record" + TArchiveError::SystemReason());
    // Setters and Post now fail until Append starts another record.
    record_.clear();
    // Only now that the record is on disk does the header count it.
    unsigned char update[7];
    // The seven bytes cover header bytes 1 to 7: three of date, then four of count. An invalid
    // date is stored as 1 January 1900.
    TDbfDate date = today.Valid() ? today : TDbfDate{1900, 1, 1};
    WriteDate(date, update);
    WriteLittleEndian(static_cast<uint32_t>(recordCount_ + 1), 4, update + 3);
    // Byte 0, the version, is left as it is.
    if (std::fseek(file_, 1, SEEK_SET) != 0 ||
        std::fwrite(update, 1, sizeof update, file_) != sizeof update || std::fflush(file_) != 0)
        Fail("cannot update the record count" + TArchiveError::SystemReason());
    // Reached only when both writes succeeded, so after a failed header update the next record
    // goes to the same position.
    ++recordCount_;
}

void TDbfWriter::Close() {
    if (file_ == nullptr)
        return;
    std::FILE* file = file_;
    // Cleared before closing, because the stream is gone even when fclose fails and the destructor
    // must not close it again.
    file_ = nullptr;
    if (std::fclose(file) != 0)
        Fail("cannot close the table" + TArchiveError::SystemReason());
}
