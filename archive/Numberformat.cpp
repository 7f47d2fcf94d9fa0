#include "Numberformat.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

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
// too close to a rounding boundary for the integer path. Below the limit the truncation to an integer is
// the floor, without the floor's rounding-mode steps.
bool FastRound(double magnitude, int decimals, int64_t* rounded) {
    const double scaled = magnitude * PowersOfTen[decimals];
    if (!(scaled < FastLimit))
        return false;
    const int64_t whole = static_cast<int64_t>(scaled);
    const double fraction = scaled - static_cast<double>(whole);
    if (std::fabs(fraction - 0.5) < TieMargin)
        return false;
    *rounded = whole + (fraction > 0.5 ? 1 : 0);
    return true;
}

// "00" to "99": two digits a lookup.
constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the last two digits of *value in front of p and drops them from *value.
char* PutPair(char* p, uint32_t* value) {
    p -= 2;
    std::memcpy(p, DigitPairs + 2 * (*value % 100), 2);
    *value /= 100;
    return p;
}

// The number of decimal digits of value (1 for 0), without a loop: the bit width gives it to within one.
int DigitCount(uint32_t value) {
    static constexpr uint32_t Powers[] = {1,      10,      100,      1000,      10000,
                                          100000, 1000000, 10000000, 100000000, 1000000000};
    value |= 1;                                                // the same count, and 0 has one digit
    const int estimate = (std::bit_width(value) * 1233) >> 12; // 1233 / 4096 just above log10(2)
    return estimate + (value >= Powers[estimate]);
}

// Writes rounded / 10^decimals with `decimals` decimals (rounded at most FastLimit, decimals 0..4): the
// length first, then the digits from the last one backwards straight into out, two a step.
int WriteScaled(int64_t rounded, bool negative, int decimals, char separator, char* out) {
    uint32_t value = static_cast<uint32_t>(rounded);
    char* p = out;
    if (negative && value != 0)
        *p++ = '-';
    const int digits = std::max(DigitCount(value), decimals + 1);
    char* const end = p + digits + (decimals > 0);
    p = end;
    for (int left = decimals; left >= 2; left -= 2)
        p = PutPair(p, &value);
    if (decimals % 2) {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    if (decimals > 0)
        *--p = separator;
    while (value >= 100)
        p = PutPair(p, &value);
    if (value >= 10)
        PutPair(p, &value);
    else
        *--p = static_cast<char>('0' + value);
    return static_cast<int>(end - out);
}

} // namespace

int TNumberFormat::PrecisionClass(int scaleCode) {
    static const int Classes[16] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 1, 3};
    return scaleCode >= 0 && scaleCode < 16 ? Classes[scaleCode] : 0;
}

int TNumberFormat::BaseDecimals(int precisionClass) {
    static const int Decimals[4] = {0, 2, 1, 3};
    return precisionClass >= 0 && precisionClass < 4 ? Decimals[precisionClass] : 0;
}

int TNumberFormat::FineDecimals(int precisionClass) {
    return BaseDecimals(precisionClass) + 1;
}

int TNumberFormat::WriteFixed(double value, int decimals, char separator, char* out) {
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

std::string TNumberFormat::Fixed(double value, int decimals, char separator) {
    char text[MaxText];
    return std::string(text, WriteFixed(value, decimals, separator, text));
}

int TNumberFormat::WriteTemperature(double value, char separator, char* out) {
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
    p = std::to_chars(p, out + MaxText, decimal.exponent - 1).ptr;
    return static_cast<int>(p - out);
}

std::string TNumberFormat::Temperature(double value, char separator) {
    char text[MaxText];
    return std::string(text, WriteTemperature(value, separator, text));
}

bool TNumberFormat::Parse(std::string_view text, double& value) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\0'))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    char buffer[MaxText];
    if (text.empty() || text.size() >= sizeof buffer)
        return false;
    for (size_t i = 0; i < text.size(); ++i)
        buffer[i] = text[i] == ',' ? '.' : text[i];
    double parsed = 0;
    auto result = std::from_chars(buffer, buffer + text.size(), parsed);
    if (result.ec != std::errc() || result.ptr != buffer + text.size())
        return false;
    value = parsed;
    return true;
}
