/*
 * Loads a whole table into one string, checks its structure once, and then computes the place of
 * each value from record and field numbers. Both constructors end in the same check, which fills
 * the field list, the offsets and the sizes that later calls rely on. The typed getters go through
 * one bounds-checked lookup and decode the bytes on demand, so the object does not change after
 * construction. Every failure leaves through one function that throws with the table's name.
 */
#include "Dbfreader.h"

#include "Archiveerror.h"
#include "Archivenames.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

// The result points into the given bytes and lives no longer than they do. Leading blanks go too,
// because numbers stored as text may be padded on the left.
std::string_view Trimmed(const unsigned char* bytes, int length) {
    std::string_view text(reinterpret_cast<const char*>(bytes), length);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

// The length each type must have, or 0 if any length from 1 to 255 will do; -1 for an unknown type.
int FixedLength(char type) {
    switch (type) {
    case 'I':
        return 4;
    case 'O':
    case 'D':
        return 8;
    case 'L':
        return 1;
    case 'C':
    case 'N':
    case 'F':
        return 0;
    default:
        return -1;
    }
}

} // namespace

TDbfReader::TDbfReader(const std::string& path) : name_(path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        Fail("cannot open the table" + TArchiveError::SystemReason());
    std::ostringstream content;
    // An empty file leaves the content empty, and the size test in Check then rejects it.
    content << file.rdbuf();
    if (file.bad())
        Fail("cannot read the table");
    bytes_ = content.str();
    Check();
}

TDbfReader::TDbfReader(std::string bytes, const std::string& name) : name_(name), bytes_(std::move(bytes)) {
    Check();
}

void TDbfReader::Fail(const std::string& problem) const {
    throw TArchiveError(name_, problem);
}

void TDbfReader::Check() {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
    const int64_t size = static_cast<int64_t>(bytes_.size());
    // The smallest table is the fixed header plus the terminator. Passing this test makes the
    // reads of header bytes below stay inside the data.
    if (size < TDbfFormat::HeaderSize + 1)
        Fail("too short for a dBASE table header");
    // Only the low three bits carry the level, so 0x04 passes, and so does 0x8C with its higher
    // flag bits set.
    if ((data[0] & 0x07) != 4)
        Fail("not a dBASE level 7 table (version byte " + std::to_string(data[0]) + ")");
    lastUpdate_ = {1900 + data[1], data[2], data[3]};
    uint32_t count = 0;
    // The count is little-endian, so it is gathered from the highest byte down: 02 01 00 00 gives
    // 258.
    for (int i = 7; i >= 4; --i)
        count = (count << 8) | data[i];
    if (count > 0x7FFFFFFF)
        Fail("record count " + std::to_string(count) + " out of range");
    recordCount_ = static_cast<int>(count);
    headerSize_ = data[8] | (data[9] << 8);
    recordSize_ = data[10] | (data[11] << 8);
    // With the header inside the file, the loop below need only compare positions with the header
    // size to stay within the data.
    if (headerSize_ < TDbfFormat::HeaderSize + 1 || headerSize_ > size)
        Fail("header size " + std::to_string(headerSize_) + " does not fit the file");

    int position = TDbfFormat::HeaderSize;
    int offset = 1; // after the deletion byte
    // Each turn takes one descriptor until the terminator. The terminator may stand before the end
    // of the header; records are still located by the header size, not by where this loop stops.
    while (true) {
        if (position >= headerSize_)
            Fail("field descriptors run past the header (no terminator)");
        if (data[position] == TDbfFormat::Terminator)
            break;
        if (position + TDbfFormat::DescriptorSize > headerSize_)
            Fail("field descriptor at byte " + std::to_string(position) + " runs past the header");
        const unsigned char* d = data + position;
        TDbfField field;
        // Up to 32 bytes are looked at, one more than a name may have, so a name without a closing
        // zero comes out 32 long and is refused below.
        field.name.assign(reinterpret_cast<const char*>(d),
                          strnlen(reinterpret_cast<const char*>(d), TDbfFormat::MaxNameLength + 1));
        field.type = static_cast<char>(d[32]);
        field.length = d[33];
        field.decimals = d[34];
        int expected = FixedLength(field.type);
        if (field.name.empty() || field.name.size() > TDbfFormat::MaxNameLength)
            Fail("field " + std::to_string(fields_.size() + 1) + " has no valid name");
        if (expected < 0)
            Fail("field " + field.name + " has the unsupported type '" + std::string(1, field.type) + "'");
        // Types of free length, for which 0 is expected, are refused only when the length byte is
        // 0.
        if ((expected > 0 && field.length != expected) || field.length == 0)
            Fail("field " + field.name + " has the wrong length " + std::to_string(field.length));
        fields_.push_back(field);
        offsets_.push_back(offset);
        offset += field.length;
        position += TDbfFormat::DescriptorSize;
    }
    if (recordSize_ != offset)
        Fail("record size " + std::to_string(recordSize_) + " does not match the fields (" +
             std::to_string(offset) + ")");
    // Computed in 64 bits because count times size can exceed 32. Bytes beyond the last record,
    // such as the end mark, are allowed.
    int64_t needed = static_cast<int64_t>(headerSize_) + static_cast<int64_t>(recordCount_) * recordSize_;
    if (needed > size)
        Fail("truncated: " + std::to_string(recordCount_) + " records need " + std::to_string(needed) +
             " bytes, the file has " + std::to_string(size));
}

const TDbfField& TDbfReader::Field(int field) const {
    if (field < 0 || field >= FieldCount())
        Fail("no field number " + std::to_string(field));
    return fields_[field];
}

int TDbfReader::FieldIndex(std::string_view name) const {
    for (int i = 0; i < FieldCount(); ++i)
        if (TArchiveNames::EqualNoCase(fields_[i].name, name))
            return i;
    return -1;
}

int TDbfReader::RequireField(std::string_view name) const {
    int index = FieldIndex(name);
    if (index < 0)
        Fail("the table has no field " + std::string(name));
    return index;
}

// The one place where a value's address is formed. With a header of 213 bytes and records of 25,
// record 2 starts at 263, and a field at offset 5 lies at 268. The pointer is into the loaded
// bytes and stays valid as long as the reader.
const unsigned char* TDbfReader::Value(int record, int field) const {
    if (record < 0 || record >= recordCount_)
        Fail("no record number " + std::to_string(record));
    // Called only for its range check; the result is not needed.
    Field(field);
    return reinterpret_cast<const unsigned char*>(bytes_.data()) + headerSize_ +
           static_cast<int64_t>(record) * recordSize_ + offsets_[field];
}

bool TDbfReader::IsDeleted(int record) const {
    if (record < 0 || record >= recordCount_)
        Fail("no record number " + std::to_string(record));
    return bytes_[headerSize_ + static_cast<int64_t>(record) * recordSize_] == '*';
}

bool TDbfReader::IsEmpty(int record, int field) const {
    const unsigned char* value = Value(record, field);
    const TDbfField& f = fields_[field];
    // Binary fields are tested for zero bytes, since a real zero is stored with its top bit set
    // and so is not empty. The other types hold text and are empty when nothing is left after
    // trimming.
    if (f.type == 'I' || f.type == 'O') {
        for (int i = 0; i < f.length; ++i)
            if (value[i] != 0)
                return false;
        return true;
    }
    return Trimmed(value, f.length).empty();
}

int32_t TDbfReader::AsInteger(int record, int field) const {
    const TDbfField& f = Field(field);
    // Emptiness is tested before decoding, because four zero bytes would otherwise decode as
    // -2147483648.
    if (IsEmpty(record, field))
        Fail("empty value in field " + f.name + " of record " + std::to_string(record + 1));
    const unsigned char* value = Value(record, field);
    if (f.type == 'I')
        return TDbfFormat::DecodeInteger(value);
    double number = AsDouble(record, field);
    // The range must be settled before the cast, which is undefined for values that do not fit.
    // "12.0" gives 12 and "12.5" fails; NaN fails the first comparison, as it equals nothing.
    if (number != std::trunc(number) || number < -2147483648.0 || number > 2147483647.0)
        Fail("field " + f.name + " of record " + std::to_string(record + 1) + " is no 32-bit integer");
    return static_cast<int32_t>(number);
}

double TDbfReader::AsDouble(int record, int field) const {
    const TDbfField& f = Field(field);
    if (IsEmpty(record, field))
        Fail("empty value in field " + f.name + " of record " + std::to_string(record + 1));
    const unsigned char* value = Value(record, field);
    switch (f.type) {
    case 'O':
        return TDbfFormat::DecodeDouble(value);
    case 'I':
        return TDbfFormat::DecodeInteger(value);
    case 'N':
    case 'F': {
        std::string_view text = Trimmed(value, f.length);
        // from_chars accepts a minus sign but no plus sign, so the plus is dropped first.
        if (!text.empty() && text.front() == '+')
            text.remove_prefix(1);
        double number = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), number);
        // The whole text must be used up: "12a" and "1,5" stop early and are refused instead of
        // giving 12 or 1.
        if (result.ec != std::errc() || result.ptr != text.data() + text.size())
            Fail("field " + f.name + " of record " + std::to_string(record + 1) + " is not a number");
        return number;
    }
    default:
        Fail("field " + f.name + " is not numeric");
    }
}

TDbfDate TDbfReader::AsDate(int record, int field) const {
    const TDbfField& f = Field(field);
    if (f.type != 'D')
        Fail("field " + f.name + " is not a date");
    const unsigned char* value = Value(record, field);
    if (Trimmed(value, f.length).empty())
        return {};
    // The eight digits are split 4, 2 and 2, so "20240315" gives 2024, 3 and 15. Only digits are
    // checked here; whether the day exists is for TDbfDate::Valid to tell.
    int parts[3] = {0, 0, 0};
    const int widths[3] = {4, 2, 2};
    const unsigned char* p = value;
    for (int part = 0; part < 3; ++part) {
        for (int i = 0; i < widths[part]; ++i, ++p) {
            if (*p < '0' || *p > '9')
                Fail("field " + f.name + " of record " + std::to_string(record + 1) + " is not a date");
            parts[part] = parts[part] * 10 + (*p - '0');
        }
    }
    return {parts[0], parts[1], parts[2]};
}

std::string TDbfReader::AsText(int record, int field) const {
    const unsigned char* value = Value(record, field);
    std::string_view text(reinterpret_cast<const char*>(value), fields_[field].length);
    // Unlike Trimmed, this keeps leading blanks, which belong to the stored text.
    while (!text.empty() && (text.back() == ' ' || text.back() == '\0'))
        text.remove_suffix(1);
    return std::string(text);
}
