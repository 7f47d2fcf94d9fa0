// The dBASE level 7 table format of "Contents.dbf": field descriptions and the binary value codes.
//
// File layout: a 68-byte header (version 0x04; last update YY-1900, MM, DD; record count, 4 bytes LE;
// header size, 2 bytes LE = 68 + 48 x fields + 1; record size, 2 bytes LE = 1 + the field widths; zeros to
// byte 28; language driver id at 29; language driver name at 32..63; 4 reserved bytes), one 48-byte
// descriptor per field (name in bytes 0..31, zero-filled; type at 32; length at 33; decimals at 34), the
// terminator 0x0D, the records (a deletion byte, " " or "*", then the fields), and 0x1A at the end.
//
// Field types written: I (4 bytes: big-endian with the sign bit flipped, 1 is 80 00 00 01; all zeros is an
// empty value), O (8 bytes: IEEE double big-endian, sign bit set for a positive value, all bits inverted for
// a negative one; all zeros is an empty value), D (8 ASCII digits YYYYMMDD, blanks when empty) and C
// (Windows-1251 text, blank-padded). Readers also accept N and F (numbers as blank-padded text) and L.
#pragma once

#include <cstdint>
#include <string>

struct TDbfField {
    std::string name; // at most 31 characters, ASCII
    char type = 'C';  // 'I', 'O', 'D', 'C' (readers: also 'N', 'F', 'L')
    int length = 0;   // bytes in the record: 4 for I, 8 for O and D, the width for C
    int decimals = 0;
};

struct TDbfDate {
    int year = 0;
    int month = 0;
    int day = 0;
    bool Valid() const;
    bool operator==(const TDbfDate&) const = default;
};

class TDbfFormat {
public:
    static constexpr int HeaderSize = 68;
    static constexpr int DescriptorSize = 48;
    static constexpr int MaxNameLength = 31;
    static constexpr unsigned char Version = 0x04;
    static constexpr unsigned char Terminator = 0x0D;
    static constexpr unsigned char EndOfFile = 0x1A;
    // Windows-1251 (Russian Windows).
    static constexpr unsigned char LanguageDriverId = 0xC9;
    static constexpr const char* LanguageDriverName = "DBWINRUS0";

    // A field of type I, O or D (their length is fixed), or C of the given width.
    static TDbfField Integer(const std::string& name);
    static TDbfField Floating(const std::string& name);
    static TDbfField Date(const std::string& name);
    static TDbfField Character(const std::string& name, int width);

    static void EncodeInteger(int32_t value, unsigned char* out4);
    static int32_t DecodeInteger(const unsigned char* in4);
    static void EncodeDouble(double value, unsigned char* out8);
    static double DecodeDouble(const unsigned char* in8);
    // "YYYYMMDD"; blanks for an invalid date.
    static void EncodeDate(const TDbfDate& date, unsigned char* out8);
};
