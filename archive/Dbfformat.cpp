/*
 * Turns integers, doubles and dates into the fixed-width bytes of a record, and integers and
 * doubles back again. Numbers are altered so that their big-endian bytes, compared as unsigned,
 * sort like the values. Nothing here keeps state, and the caller's buffer must hold all 4 or 8
 * bytes.
 */
#include "Dbfformat.h"

#include <cstring>

namespace {

void WriteBigEndian(uint64_t value, int bytes, unsigned char* out) {
    for (int i = bytes - 1; i >= 0; --i) {
        out[i] = static_cast<unsigned char>(value & 0xFF);
        value >>= 8;
    }
}

uint64_t ReadBigEndian(const unsigned char* in, int bytes) {
    uint64_t value = 0;
    for (int i = 0; i < bytes; ++i)
        value = (value << 8) | in[i];
    return value;
}

constexpr uint64_t DoubleSign = uint64_t(1) << 63;

} // namespace

bool TDbfDate::Valid() const {
    // February has 29 days here so that the leap test below decides on the 29th: 2000 passes, 1900
    // does not.
    static const int DaysIn[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysIn[month - 1])
        return false;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month != 2 || day <= 28 || leap;
}

TDbfField TDbfFormat::Integer(const std::string& name) {
    return {name, 'I', 4, 0};
}
TDbfField TDbfFormat::Floating(const std::string& name) {
    return {name, 'O', 8, 0};
}
TDbfField TDbfFormat::Date(const std::string& name) {
    return {name, 'D', 8, 0};
}
TDbfField TDbfFormat::Character(const std::string& name, int width) {
    return {name, 'C', width, 0};
}

void TDbfFormat::EncodeInteger(int32_t value, unsigned char* out4) {
    // 0 becomes 80 00 00 00, so a stored zero differs from the all-zero empty value; -1 becomes 7F
    // FF FF FF.
    WriteBigEndian(static_cast<uint32_t>(value) ^ 0x80000000u, 4, out4);
}

int32_t TDbfFormat::DecodeInteger(const unsigned char* in4) {
    return static_cast<int32_t>(static_cast<uint32_t>(ReadBigEndian(in4, 4)) ^ 0x80000000u);
}

void TDbfFormat::EncodeDouble(double value, unsigned char* out8) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // 1.0 (3F F0 and zeros) becomes BF F0 and zeros; -1.0 becomes 40 0F followed by FF bytes,
    // below every positive code.
    bits = (bits & DoubleSign) ? ~bits : bits | DoubleSign;
    WriteBigEndian(bits, 8, out8);
}

double TDbfFormat::DecodeDouble(const unsigned char* in8) {
    uint64_t bits = ReadBigEndian(in8, 8);
    // A set top bit marks a value stored with its sign bit clear, so it tells which change to
    // undo.
    bits = (bits & DoubleSign) ? bits & ~DoubleSign : ~bits;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void TDbfFormat::EncodeDate(const TDbfDate& date, unsigned char* out8) {
    if (!date.Valid()) {
        std::memset(out8, ' ', 8);
        return;
    }
    int parts[3][2] = {{date.year, 4}, {date.month, 2}, {date.day, 2}};
    unsigned char* p = out8;
    for (auto& [value, digits] : parts) {
        for (int i = digits - 1; i >= 0; --i) {
            p[i] = static_cast<unsigned char>('0' + value % 10);
            value /= 10;
        }
        p += digits;
    }
}
