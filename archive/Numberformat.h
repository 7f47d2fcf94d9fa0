// The number texts of the data tables: fixed decimals by precision class, the temperature form, the
// regional decimal separator.
//
// Numbers are rounded half away from zero on their shortest decimal form (12.345 with two decimals gives
// 12.35), written with the given decimal separator, no thousands separator, and a minus sign for negative
// values (a value that rounds to zero has none). Readers accept "," and "." alike.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

class TNumberFormat {
public:
    // Room for any text the Write functions produce.
    static constexpr int MaxText = 352;

    // Precision class 0..3 of a scale code 0..15 (0, 3, 6, 9, 12 -> 0; 1, 4, 7, 10, 14 -> 1;
    // 2, 5, 8, 11, 13 -> 2; 15 -> 3). Codes outside 0..15 count as 0.
    static int PrecisionClass(int scaleCode);
    // Decimals of the base format ("0", "0.00", "0.0", "0.000") and of the fine format ("0.0", "0.000",
    // "0.00", "0.0000") of a precision class.
    static int BaseDecimals(int precisionClass);
    static int FineDecimals(int precisionClass);

    // value with exactly `decimals` decimals (0..20). Writes into out (at least MaxText bytes, no NUL
    // added) and returns the length. NaN and infinities give "NAN", "INF", "-INF".
    static int WriteFixed(double value, int decimals, char separator, char* out);
    static std::string Fixed(double value, int decimals, char separator);

    // The temperature form: rounded to three significant digits, then written with one decimal
    // (23.46 -> "23,5", 123.4 -> "123,0", 5.43 -> "5,4"); a magnitude of 1000 or more after rounding is
    // written in exponent form with up to three significant digits ("1,23E3", "-4,5E12", "1E3").
    static int WriteTemperature(double value, char separator, char* out);
    static std::string Temperature(double value, char separator);

    // Parses a number written with "," or "." as decimal separator, optionally with an exponent and blanks
    // around it. False (value unchanged) if the text is not a number.
    static bool Parse(std::string_view text, double& value);
    // A field of a fixed-width table as the recorder writes it: fixed decimals ("-12,35"), padded with
    // blanks or NULs. Read in one walk, to the same double Parse gives; false (value unchanged) for any
    // other text, which ParseField then hands to Parse.
    static bool ParseFixed(std::string_view field, double& value);
    // The same form as its digits: the value is -+mantissa / 10^decimals. Two such fields with the same
    // decimals compare as their signed mantissas do (the conversion is correctly rounded, so it keeps
    // their order), which lets a caller looking for extremes convert only the extremes.
    static bool ParseFixedDigits(std::string_view field, uint64_t& mantissa, int& decimals, bool& negative);
    static double FixedValue(uint64_t mantissa, int decimals, bool negative) {
        static constexpr double Powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        const double magnitude = double(mantissa) / Powers[decimals];
        return negative ? -magnitude : magnitude;
    }
    // A field of a fixed-width table holding a number in any form Parse reads.
    static bool ParseField(std::string_view field, double& value);

    // Whether the text holds only the blanks that pad a field; NULs count too, as for a field cut short.
    static bool AllBlank(std::string_view text) { return BlankFrom(text, text.data()); }

private:
    // Whether the field's bytes from p on are all blanks (or NULs).
    static bool BlankFrom(std::string_view field, const char* p) {
        // Eight blanks at a time, in the caller's loop (a call of memcmp per field cost more than the
        // number's digits); a NUL sends the text to the walk byte by byte.
        constexpr uint64_t Blanks = 0x2020202020202020u;
        const char* const end = field.data() + field.size();
        uint64_t word;
        while (end - p >= 8) {
            std::memcpy(&word, p, 8);
            if (word != Blanks)
                break;
            p += 8;
        }
        // Fewer than eight left of a field of eight or more: its last eight bytes, of which only those left
        // are compared (the last in memory, the highest of a little-endian word); a walk byte by byte
        // mispredicts its end on nearly every field.
        if (std::endian::native == std::endian::little && end - p < 8 && field.size() >= 8) {
            const int shift = int(8 - (end - p)) * 8;
            std::memcpy(&word, end - 8, 8);
            if (shift == 64 || (word >> shift) == (Blanks >> shift))
                return true;
        }
        while (p < end && *p == ' ')
            ++p;
        if (p == end)
            return true;
        for (; p < end; ++p)
            if (*p != ' ' && *p != '\0')
                return false;
        return true;
    }
};

// Both field parsers are inline, so that they run in the caller's loop: the viewer's passes parse
// millions of fields. An integer of at most 15 digits divided by a power of ten is correctly rounded, so the
// fixed form needs no general conversion.
inline bool TNumberFormat::ParseFixedDigits(std::string_view field, uint64_t& mantissa, int& decimals,
                                            bool& negative) {
    const char* p = field.data();
    const char* const end = p + field.size();
    negative = p < end && *p == '-';
    p += negative;
    const char* const first = p;
    const char* point = nullptr;
    uint64_t digitsValue = 0; // more digits than are accepted wrap harmlessly
    for (; p < end; ++p) {
        const unsigned digit = unsigned(static_cast<unsigned char>(*p)) - '0';
        if (digit <= 9)
            digitsValue = digitsValue * 10 + digit;
        else if ((*p == ',' || *p == '.') && !point)
            point = p;
        else
            break;
    }
    const int64_t digits = (p - first) - (point != nullptr);
    // Only the blanks that pad the field may follow.
    if (digits == 0 || digits > 15 || (p < end && *p != ' ') || !BlankFrom(field, p))
        return false;
    mantissa = digitsValue;
    decimals = point ? int(p - point - 1) : 0;
    return true;
}

inline bool TNumberFormat::ParseFixed(std::string_view field, double& value) {
    uint64_t mantissa = 0;
    int decimals = 0;
    bool negative = false;
    if (!ParseFixedDigits(field, mantissa, decimals, negative))
        return false;
    value = FixedValue(mantissa, decimals, negative);
    return true;
}

inline bool TNumberFormat::ParseField(std::string_view field, double& value) {
    if (ParseFixed(field, value))
        return true;
    while (!field.empty() && (field.back() == ' ' || field.back() == '\0'))
        field.remove_suffix(1);
    return !field.empty() && Parse(field, value);
}
