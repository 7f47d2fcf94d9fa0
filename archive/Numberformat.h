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
    // added; bytes past the text may be overwritten) and returns the length. NaN and infinities give "NAN",
    // "INF", "-INF".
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
    // A field of a fixed-width table holding a number in any form Parse reads.
    static bool ParseField(std::string_view field, double& value);

private:
    static_assert(std::endian::native == std::endian::little, "the field parser reads bytes as words");

    // Eight bytes of a field in one word, the first byte lowest.
    static constexpr uint64_t Ones = 0x0101010101010101u;
    static constexpr uint64_t HighBits = 0x8080808080808080u;
    static constexpr uint64_t Blanks = 0x2020202020202020u;

    // The high bit of every byte of word that is not zero.
    static uint64_t NonZeroBytes(uint64_t word) {
        return (((word & ~HighBits) + ~HighBits) | word) & HighBits;
    }
    // The high bit of every byte that ends a number's run: neither a digit nor "," or ".".
    static uint64_t RunEnds(uint64_t word) {
        const uint64_t values = word ^ (Ones * '0');
        const uint64_t notDigit = (((values & ~HighBits) + Ones * (0x80 - 10)) | values) & HighBits;
        const uint64_t notPoint = NonZeroBytes((word | (Ones * 2)) ^ (Ones * '.'));
        return notDigit & notPoint;
    }
    // The first n bytes of a word (n 0..8 and more).
    static uint64_t LowBytes(unsigned n) { return n >= 8 ? ~uint64_t(0) : (uint64_t(1) << (8 * n)) - 1; }
    // The first 16 bytes of text in two words; bytes past its end read as blanks. Never reads past the end.
    static void Load16(const char* text, size_t size, uint64_t words[2]) {
        if (size >= 16) {
            std::memcpy(words, text, 16);
        } else if (size >= 8) {
            uint64_t last;
            std::memcpy(&words[0], text, 8);
            std::memcpy(&last, text + size - 8, 8);
            const unsigned shift = 4 * unsigned(16 - size); // twice: 64 is one too far for a shift
            words[1] = ((last >> shift) >> shift) | (Blanks & ~LowBytes(unsigned(size - 8)));
        } else if (size >= 4) {
            uint32_t first, last;
            std::memcpy(&first, text, 4);
            std::memcpy(&last, text + size - 4, 4);
            words[0] = first | (uint64_t(last) << (8 * (size - 4))) | (Blanks & ~LowBytes(unsigned(size)));
            words[1] = Blanks;
        } else {
            words[0] = Blanks;
            for (size_t i = 0; i < size; ++i)
                words[0] =
                    (words[0] & ~(uint64_t(0xFF) << (8 * i))) | (uint64_t(uint8_t(text[i])) << (8 * i));
            words[1] = Blanks;
        }
    }
    // The decimal digits of the first `count` bytes of word, leaving out the byte at `point` (count or more:
    // none), as an integer: the digits are moved to the top bytes behind zeros and combined in three
    // multiplications.
    static uint64_t RunValue(uint64_t word, unsigned count, unsigned point) {
        uint64_t digits = word ^ (Ones * '0');
        if (point < count)
            digits = ((digits & LowBytes(point)) << 8) | (digits & ~LowBytes(point + 1));
        digits &= LowBytes(count);
        const unsigned shift = 4 * (8 - count);
        digits = (digits << shift) << shift;
        digits = digits * 10 + (digits >> 8);
        constexpr uint64_t Pairs = 0x000000FF000000FFu;
        return (((digits & Pairs) * (100 + (uint64_t(1000000) << 32))) +
                (((digits >> 16) & Pairs) * (1 + (uint64_t(10000) << 32)))) >>
               32;
    }
    // The high bit of every byte that is "," or ".".
    static uint64_t Points(uint64_t word) {
        return ~NonZeroBytes((word | (Ones * 2)) ^ (Ones * '.')) & HighBits;
    }
    // The high bit of every byte that is neither a blank nor a NUL.
    static uint64_t Junk(uint64_t word) { return NonZeroBytes(word ^ Blanks) & NonZeroBytes(word); }
    static unsigned FirstByte(uint64_t mask) { return unsigned(std::countr_zero(mask)) / 8; }

    // The blanks that pad a field; NULs count too, as for a field cut short.
    static bool AllBlank(std::string_view text) {
        // Eight blanks at a time, in the caller's loop (a call of memcmp per field cost more than the
        // number's digits); a NUL sends the text to the walk byte by byte.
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
};

// Both field parsers are inline, so that they run in the caller's loop: the viewer's passes parse
// millions of fields. An integer of at most 15 digits divided by a power of ten is correctly rounded, so the
// fixed form needs no general conversion.
//
// The number's run (digits and at most one separator) is found in the field's first 16 bytes at once, and
// its digits are combined eight at a time, so that no branch depends on the number of digits.
inline bool TNumberFormat::ParseFixed(std::string_view field, double& value) {
    static constexpr double Powers[] = {1,   1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    static constexpr uint64_t Scales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};
    const char* p = field.data();
    size_t size = field.size();
    const bool negative = size > 0 && *p == '-';
    p += negative;
    size -= negative;
    uint64_t words[2];
    Load16(p, size, words);
    const uint64_t ends0 = RunEnds(words[0]);
    const unsigned count0 = ends0 ? FirstByte(ends0) : 8;
    const uint64_t ends1 = count0 == 8 ? RunEnds(words[1]) : 0;
    const unsigned count1 = count0 < 8 ? 0 : ends1 ? FirstByte(ends1) : 8;
    const unsigned run = count0 + count1;
    // The separators among the run's bytes: the high bit of each; a second one ends the number too.
    const uint64_t points0 = Points(words[0]) & LowBytes(count0);
    const uint64_t points1 = Points(words[1]) & LowBytes(count1);
    const bool pointed = (points0 | points1) != 0;
    const bool twoPoints =
        (points0 & (points0 - 1)) != 0 || (points1 & (points1 - 1)) != 0 || (points0 != 0 && points1 != 0);
    const unsigned point = points0 ? FirstByte(points0) : points1 ? 8 + FirstByte(points1) : run;
    const unsigned digits = run - pointed;
    // Only the blanks that pad the field may follow.
    const uint64_t junk =
        (Junk(words[0]) & ~LowBytes(run)) | (Junk(words[1]) & ~LowBytes(run < 8 ? 0 : run - 8));
    if (twoPoints || digits == 0 || digits > 15 || (run < size && p[run] != ' ') || junk ||
        (size > 16 && !AllBlank({p + 16, size - 16})))
        return false;
    uint64_t mantissa = RunValue(words[0], count0, point);
    if (count1 > 0)
        mantissa = mantissa * Scales[count1 - (points1 != 0)] + RunValue(words[1], count1, point - 8);
    const double magnitude = double(mantissa) / Powers[pointed ? run - point - 1 : 0];
    value = negative ? -magnitude : magnitude;
    return true;
}

inline bool TNumberFormat::ParseField(std::string_view field, double& value) {
    if (ParseFixed(field, value))
        return true;
    while (!field.empty() && (field.back() == ' ' || field.back() == '\0'))
        field.remove_suffix(1);
    return !field.empty() && Parse(field, value);
}
