// The field description of a fixed-width text table, the file "<name>.sch" beside "<name>.txt":
//
//   [DATACHANNEL1]
//   Filetype=Fixed
//   CharSet=ascii
//   Field1=Time,Char,10,00,00
//   Field2=BaseValue,Char,10,00,10
//
// "FieldN=name,type,width,decimals,offset" with a 0-based offset; lines end with CR LF. Parsing ignores the
// case of keys and section names and blanks around "=" and ",".
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct TTextField {
    std::string name;
    std::string type = "Char";
    int width = 0;
    int decimals = 0;
    int offset = 0; // from the start of the row
};

class TTextSchema {
public:
    // The longest row the readers accept, so that a damaged schema cannot make them allocate without bound.
    static constexpr int MaxRowWidth = 1 << 20;

    std::string tableName;          // the section name, upper case by convention ("DATACHANNEL1")
    std::string fileType = "Fixed"; // only Fixed is read
    std::string charSet = "ascii";
    std::vector<TTextField> fields;

    // Character fields of these names and widths, placed one after another from offset 0.
    static TTextSchema ForFields(const std::string& tableName,
                                 const std::vector<std::pair<std::string, int>>& namesAndWidths);
    // Parses and checks a schema text: fixed type, fields numbered from 1 without gaps, widths above 0,
    // fields inside the row without overlapping. TArchiveError naming `file` otherwise.
    static TTextSchema Parse(std::string_view text, const std::string& file);
    static TTextSchema Read(const std::string& path);

    // The schema text (CR LF line ends).
    std::string Text() const;
    void Write(const std::string& path) const;

    // Bytes of a row without its CR LF: the end of the last field.
    int RowWidth() const;
    // Position of the field with that name, compared without regard to case; -1 if there is none.
    int FieldIndex(std::string_view name) const;
};
