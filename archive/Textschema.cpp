/*
 * Converts between a table's fixed-width layout and its schema text of "key=value" lines. Parse
 * gathers the numbered field lines in a map, then checks the file type, the numbering and the
 * layout before it returns a schema; Read feeds it a file's content. ForFields builds a layout
 * directly from names and widths, and Text and Write produce the form that Parse accepts. Field
 * order in the vector is the field number, which need not be the order of offsets in a row.
 */
#include "Textschema.h"

#include "Archiveerror.h"
#include "Archivenames.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Returns a view into the same characters, so it lives no longer than the text passed in. The CR
// is dropped at the end because Parse splits at LF alone.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Accepts decimal digits with leading zeros, so "02" is 2, and refuses signs, trailing characters
// and overflow. On failure value may already have changed: "12x" stores 12 and returns false.
bool ParseCount(std::string_view text, int& value) {
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && result.ec == std::errc() && result.ptr == text.data() + text.size() && value >= 0;
}

// Empty parts are kept, so "a,,b" gives three parts and a trailing comma adds an empty one.
// ParseField relies on this to count exactly five.
std::vector<std::string_view> SplitFields(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        parts.push_back(Trim(
            text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start)));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

// Reads "name,type,width,decimals,offset".
TTextField ParseField(std::string_view value, const std::string& key, const std::string& file) {
    std::vector<std::string_view> parts = SplitFields(value);
    TTextField field;
    // The count is tested first, since the later conditions index into parts.
    if (parts.size() != 5 || parts[0].empty() || !ParseCount(parts[2], field.width) ||
        !ParseCount(parts[3], field.decimals) || !ParseCount(parts[4], field.offset))
        throw TArchiveError(file, key + " is not \"name,type,width,decimals,offset\"");
    field.name = std::string(parts[0]);
    field.type = std::string(parts[1]);
    // Subtracting the width avoids the int overflow that offset + width could cause. A width above
    // MaxRowWidth makes the right side negative, so even offset 0 is refused.
    if (field.width < 1 || field.offset > TTextSchema::MaxRowWidth - field.width)
        throw TArchiveError(file, key + " has a width or offset out of range");
    return field;
}

void CheckLayout(const std::vector<TTextField>& fields, const std::string& file) {
    if (fields.empty())
        throw TArchiveError(file, "the schema declares no fields");
    // Pointers are sorted instead of the fields, which leaves the caller's numbering order alone.
    // Once sorted, comparing neighbours is enough: a field at offset 0 with width 10 allows the
    // next at 10 but not at 9. Gaps between fields are accepted.
    std::vector<const TTextField*> byOffset;
    for (const TTextField& field : fields)
        byOffset.push_back(&field);
    std::sort(byOffset.begin(), byOffset.end(), [](auto* a, auto* b) { return a->offset < b->offset; });
    for (size_t i = 1; i < byOffset.size(); ++i)
        if (byOffset[i]->offset < byOffset[i - 1]->offset + byOffset[i - 1]->width)
            throw TArchiveError(file,
                                "fields " + byOffset[i - 1]->name + " and " + byOffset[i]->name + " overlap");
}

} // namespace

// Packs the fields without gaps in the given order: widths 8, 12 and 6 get offsets 0, 8 and 20.
// Members not set here keep their defaults, and the range and overlap checks of Parse are not run.
TTextSchema TTextSchema::ForFields(const std::string& tableName,
                                   const std::vector<std::pair<std::string, int>>& namesAndWidths) {
    TTextSchema schema;
    schema.tableName = tableName;
    int offset = 0;
    for (const auto& [name, width] : namesAndWidths) {
        TTextField field;
        field.name = name;
        field.width = width;
        field.offset = offset;
        offset += width;
        schema.fields.push_back(field);
    }
    return schema;
}

TTextSchema TTextSchema::Parse(std::string_view text, const std::string& file) {
    TTextSchema schema;
    // Clearing the default makes a schema without a Filetype line fail the test below instead of
    // passing unnoticed.
    schema.fileType.clear();
    // Keyed by field number, so the lines may come in any order and are still read out ascending.
    std::map<int, TTextField> numbered;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string_view line = Trim(text.substr(start, end == std::string_view::npos ? end : end - start));
        start = end == std::string_view::npos ? text.size() : end + 1;
        if (line.empty() || line.front() == ';')
            continue;
        if (line.front() == '[') {
            // A lone "[" fails here too, so the line has at least two characters when the brackets
            // are stripped.
            if (line.back() != ']')
                throw TArchiveError(file,
                                    "section line \"" + std::string(line.substr(0, 60)) + "\" lacks \"]\"");
            schema.tableName = std::string(Trim(line.substr(1, line.size() - 2)));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string_view::npos)
            throw TArchiveError(file,
                                "line \"" + std::string(line.substr(0, 60)) + "\" is not \"key=value\"");
        std::string_view key = Trim(line.substr(0, equals));
        std::string_view value = Trim(line.substr(equals + 1));
        if (TArchiveNames::EqualNoCase(key, "Filetype")) {
            schema.fileType = std::string(value);
        } else if (TArchiveNames::EqualNoCase(key, "CharSet")) {
            // Needs at least one character after "Field"; a bare "Field" and other unknown keys
            // are skipped without an error.
            schema.charSet = std::string(value);
        } else if (key.size() > 5 && TArchiveNames::EqualNoCase(key.substr(0, 5), "Field")) {
            int number = 0;
            std::string name(key);
            if (!ParseCount(key.substr(5), number) || number < 1)
                throw TArchiveError(file, "\"" + name + "\" is no field number");
            // Tested before the assignment, which would silently replace the earlier field.
            // "Field1" and "Field01" count as the same number.
            if (numbered.count(number) != 0)
                throw TArchiveError(file, name + " is declared twice");
            numbered[number] = ParseField(value, name, file);
        }
    }
    if (!TArchiveNames::EqualNoCase(schema.fileType, "Fixed"))
        throw TArchiveError(file,
                            "the table is not of the fixed-width type (Filetype=" + schema.fileType + ")");
    int expected = 1;
    for (auto& [number, field] : numbered) {
        // Numbers must run from 1 without gaps. With 1, 2 and 4 the mismatch appears at 4, when
        // expected has just moved from 3 to 4, so expected - 1 names field 3.
        if (number != expected++)
            throw TArchiveError(file, "field " + std::to_string(expected - 1) + " is missing");
        schema.fields.push_back(field);
    }
    CheckLayout(schema.fields, file);
    return schema;
}

TTextSchema TTextSchema::Read(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw TArchiveError(path, "cannot open the table's schema" + TArchiveError::SystemReason());
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        throw TArchiveError(path, "cannot read the table's schema");
    return Parse(content.str(), path);
}

std::string TTextSchema::Text() const {
    std::string text = "[" + tableName + "]\r\nFiletype=" + fileType + "\r\nCharSet=" + charSet + "\r\n";
    for (size_t i = 0; i < fields.size(); ++i) {
        const TTextField& field = fields[i];
        // Three ints of at most 11 characters with their commas and line end fit easily. Decimals
        // and offset are padded to two digits, for example ",8,02,00", which ParseCount reads back
        // in base ten.
        char numbers[64];
        std::snprintf(numbers, sizeof numbers, ",%d,%02d,%02d\r\n", field.width, field.decimals,
                      field.offset);
        text += "Field" + std::to_string(i + 1) + "=" + field.name + "," + field.type + numbers;
    }
    return text;
}

void TTextSchema::Write(const std::string& path) const {
    std::string text = Text();
    // Cleared so that the reason given for a failure does not come from an earlier call.
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw TArchiveError(path, "cannot create the table's schema" + TArchiveError::SystemReason());
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    written = std::fflush(file) == 0 && written;
    // Taken before fclose, which can overwrite errno; the close result still counts, as a delayed
    // write error may surface there.
    std::string reason = TArchiveError::SystemReason();
    bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        throw TArchiveError(path, "cannot write the table's schema" + reason);
}

// The furthest field end, not the sum of widths, because fields may leave gaps and the last in the
// vector need not be the last in the row. A schema without fields gives 0.
int TTextSchema::RowWidth() const {
    int width = 0;
    for (const TTextField& field : fields)
        width = std::max(width, field.offset + field.width);
    return width;
}

// The index is zero-based, so "Field1" is at 0. If names repeat, the lowest-numbered field is
// found.
int TTextSchema::FieldIndex(std::string_view name) const {
    for (size_t i = 0; i < fields.size(); ++i)
        if (TArchiveNames::EqualNoCase(fields[i].name, name))
            return static_cast<int>(i);
    return -1;
}
