// The number texts' first implementation, byte by byte, kept here only as the reference the faster one must
// agree with bit for bit and byte for byte.
#include "Numberreference.h"

#include "Numberformat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace NumberReference {

namespace {

// |value| = 0.d1 d2 ... dn x 10^exponent, from the shortest text that reads back as the same double.
struct TDecimal {
    char digits[40];
    int count = 0;
    int exponent = 0;
};

TDecimal Shortest(double magnitude) {
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific);
    TDecimal decimal;
    const char* p = text;
    for (; p < result.ptr && *p != 'e'; ++p)
        if (*p != '.')
            decimal.digits[decimal.count++] = *p;
    int exponent = 0;
    if (p < result.ptr) {
        ++p;
        bool negative = *p == '-';
        if (*p == '-' || *p == '+')
            ++p;
        std::from_chars(p, result.ptr, exponent);
        if (negative)
            exponent = -exponent;
    }
    decimal.exponent = exponent + 1;
    return decimal;
}

// Keeps the first `keep` digits, rounding half away from zero on the digit after them.
void RoundDigits(TDecimal& decimal, int keep) {
    if (keep >= decimal.count)
        return;
    if (keep < 0) {
        decimal.count = 0;
        return;
    }
    bool up = decimal.digits[keep] >= '5';
    decimal.count = keep;
    if (!up)
        return;
    int i = keep - 1;
    while (i >= 0 && decimal.digits[i] == '9')
        decimal.digits[i--] = '0';
    if (i >= 0) {
        ++decimal.digits[i];
        return;
    }
    // Every kept digit was 9 (or none was kept): the value gains a leading 1.
    std::memmove(decimal.digits + 1, decimal.digits, decimal.count);
    decimal.digits[0] = '1';
    ++decimal.count;
    ++decimal.exponent;
}

char DigitAt(const TDecimal& decimal, int position) {
    return position >= 0 && position < decimal.count ? decimal.digits[position] : '0';
}

bool IsZero(const TDecimal& decimal) {
    for (int i = 0; i < decimal.count; ++i)
        if (decimal.digits[i] != '0')
            return false;
    return true;
}

int WriteSpecial(double value, char* out) {
    const char* text = std::isnan(value) ? "NAN" : value < 0 ? "-INF" : "INF";
    size_t length = std::strlen(text);
    std::memcpy(out, text, length);
    return static_cast<int>(length);
}

// Writes an already rounded decimal with `decimals` decimals.
int WriteDecimal(const TDecimal& decimal, bool negative, int decimals, char separator, char* out) {
    char* p = out;
    if (negative && !IsZero(decimal))
        *p++ = '-';
    if (decimal.exponent <= 0)
        *p++ = '0';
    for (int i = 0; i < decimal.exponent; ++i)
        *p++ = DigitAt(decimal, i);
    if (decimals > 0) {
        *p++ = separator;
        for (int i = 0; i < decimals; ++i)
            *p++ = DigitAt(decimal, decimal.exponent + i);
    }
    return static_cast<int>(p - out);
}

// Values whose scaled magnitude stays below this are rounded in integers: far from a rounding boundary the
// binary value and its shortest decimal form round alike, and near one the exact path decides.
constexpr double FastLimit = 1e9;
constexpr double TieMargin = 1e-6;
const double PowersOfTen[] = {1, 10, 100, 1000, 10000};

// Rounds |value| x 10^decimals half away from zero into *rounded; false when the value is too large or
// too close to a rounding boundary for the integer path.
bool FastRound(double magnitude, int decimals, int64_t* rounded) {
    const double scaled = magnitude * PowersOfTen[decimals];
    if (!(scaled < FastLimit))
        return false;
    const double floor = std::floor(scaled);
    const double fraction = scaled - floor;
    if (std::fabs(fraction - 0.5) < TieMargin)
        return false;
    *rounded = static_cast<int64_t>(floor) + (fraction > 0.5 ? 1 : 0);
    return true;
}

// Writes rounded / 10^decimals with `decimals` decimals.
int WriteScaled(int64_t rounded, bool negative, int decimals, char separator, char* out) {
    char digits[24];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + rounded % 10);
        rounded /= 10;
    } while (rounded > 0);
    while (count <= decimals)
        digits[count++] = '0';
    char* p = out;
    bool zero = true;
    for (int i = 0; i < count; ++i)
        zero = zero && digits[i] == '0';
    if (negative && !zero)
        *p++ = '-';
    for (int i = count - 1; i >= decimals; --i)
        *p++ = digits[i];
    if (decimals > 0) {
        *p++ = separator;
        for (int i = decimals - 1; i >= 0; --i)
            *p++ = digits[i];
    }
    return static_cast<int>(p - out);
}

bool AllBlank(std::string_view text) {
    // Eight blanks at a time, in the caller's loop (a call of memcmp per field cost more than the
    // number's digits); a NUL sends the text to the walk byte by byte.
    constexpr uint64_t Blanks = 0x2020202020202020u;
    const char* p = text.data();
    const char* const end = p + text.size();
    while (end - p >= 8) {
        uint64_t word;
        std::memcpy(&word, p, 8);
        if (word != Blanks)
            break;
        p += 8;
    }
    while (p < end && *p == ' ')
        ++p;
    if (p == end)
        return true;
    for (char c : text)
        if (c != ' ' && c != '\0')
            return false;
    return true;
}

} // namespace

bool ParseFixed(std::string_view field, double& value) {
    static constexpr double Powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const char* p = field.data();
    const char* const end = p + field.size();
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

int WriteFixed(double value, int decimals, char separator, char* out) {
    if (!std::isfinite(value))
        return WriteSpecial(value, out);
    decimals = decimals < 0 ? 0 : decimals > 20 ? 20 : decimals;
    int64_t rounded;
    if (decimals <= 4 && FastRound(std::fabs(value), decimals, &rounded))
        return WriteScaled(rounded, std::signbit(value), decimals, separator, out);
    TDecimal decimal = Shortest(std::fabs(value));
    RoundDigits(decimal, decimal.exponent + decimals);
    return WriteDecimal(decimal, std::signbit(value), decimals, separator, out);
}

int WriteTemperature(double value, char separator, char* out) {
    if (!std::isfinite(value))
        return WriteSpecial(value, out);
    // From 1 to 1000 three significant digits are two, one or no decimals: round there in integers, then
    // to the one decimal shown.
    const double magnitude = std::fabs(value);
    if (magnitude >= 1 && magnitude < 1000) {
        const int decimals = magnitude < 10 ? 2 : magnitude < 100 ? 1 : 0;
        int64_t rounded;
        if (FastRound(magnitude, decimals, &rounded)) {
            if (decimals == 2)
                rounded = (rounded + 5) / 10;
            else if (decimals == 0)
                rounded *= 10;
            if (rounded < 10000)
                return WriteScaled(rounded, std::signbit(value), 1, separator, out);
        }
    }
    TDecimal decimal = Shortest(magnitude);
    RoundDigits(decimal, 3);
    bool negative = std::signbit(value) && !IsZero(decimal);
    if (decimal.exponent <= 3) {
        RoundDigits(decimal, decimal.exponent + 1);
        return WriteDecimal(decimal, negative, 1, separator, out);
    }
    // 1000 or more: d[,dd]E<exponent>, trailing zeros of the mantissa left out.
    char* p = out;
    if (negative)
        *p++ = '-';
    int significant = decimal.count;
    while (significant > 1 && decimal.digits[significant - 1] == '0')
        --significant;
    *p++ = decimal.digits[0];
    if (significant > 1) {
        *p++ = separator;
        for (int i = 1; i < significant; ++i)
            *p++ = decimal.digits[i];
    }
    *p++ = 'E';
    p = std::to_chars(p, out + TNumberFormat::MaxText, decimal.exponent - 1).ptr;
    return static_cast<int>(p - out);
}

} // namespace NumberReference
