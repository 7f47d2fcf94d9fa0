// The word-at-a-time field parser and the digit-pair writers against the first implementation, byte by byte
// (kept in Numberreference.cpp): the same doubles bit for bit, the same rejections, the same bytes.
#include "Numberformat.h"
#include "Numberreference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>

namespace {

uint64_t Bits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::string Printable(const std::string& text) {
    std::string shown;
    for (unsigned char c : text)
        shown += c >= 0x20 && c < 0x7f ? std::string(1, char(c)) : "\\x" + std::to_string(c);
    return "\"" + shown + "\"";
}

// Parses text with both parsers from a heap block of exactly its size, so that a read past the field's end
// is an address error under the sanitizer, and once more from a block where digits follow the field, so
// that such a read would change the result. Both must give what the reference gives.
void ExpectSameParse(const std::string& text) {
    constexpr double Untouched = -123.25;
    double expected = Untouched;
    const bool expectedOk = NumberReference::ParseFixed(text, expected);
    std::unique_ptr<char[]> exact(new char[text.size() + 1]);
    std::memcpy(exact.get(), text.data(), text.size());
    const std::string followed = text + "7777777777777777,7";
    for (std::string_view field :
         {std::string_view(exact.get(), text.size()), std::string_view(followed.data(), text.size())}) {
        double value = Untouched;
        const bool ok = TNumberFormat::ParseFixed(field, value);
        ASSERT_EQ(ok, expectedOk) << Printable(text);
        ASSERT_EQ(Bits(value), Bits(expected))
            << Printable(text) << " gives " << value << ", not " << expected;
    }
}

} // namespace

TEST(NumberFields, EdgeCasesParseAsBefore) {
    using namespace std::string_literals;
    struct {
        std::string text;
        bool ok;
        double value;
    } cases[] = {
        {"0", true, 0.0},
        {"-0", true, -0.0},
        {"-0,0000   ", true, -0.0},
        {"12,35     ", true, 12.35},
        {"-12.35", true, -12.35},
        {"0,1", true, 0.1},
        {",5", true, 0.5},
        {"5,", true, 5.0},
        {"-,5", true, -0.5},
        {"12345,6789", true, 12345.6789},
        {"1234567,8", true, 1234567.8},
        {"12345678,9", true, 12345678.9},
        {"99999999,9999999", true, 99999999.9999999},
        {"123456789012345", true, 123456789012345.0},
        {"-12345678901234,5", true, -12345678901234.5},
        {"0000000000000001", false, 0},
        {"1234567890123456", false, 0},
        {"12345678901234,56", false, 0},
        {"123,4" + std::string(15, ' '), true, 123.4},
        {"1 \0\0"s, true, 1.0},
        {"7" + std::string(18, ' ') + "\0"s, true, 7.0},
        {"7" + std::string(17, ' ') + "x ", false, 0},
        {"12     x", false, 0},
        {"12,5   \0"s, true, 12.5},
        {"-3" + std::string(13, ' ') + "\0x"s, false, 0},
        {"1\0"s, false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {",", false, 0},
        {"-", false, 0},
        {"--1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"1 2", false, 0},
        {"1,2,3", false, 0},
        {"1,2.", false, 0},
        {"1e3", false, 0},
        {"1/", false, 0},
        {"1:", false, 0},
        {"\xb1", false, 0},
        {"1\xa0", false, 0},
        {"1-", false, 0},
    };
    for (const auto& c : cases) {
        double value = -99;
        EXPECT_EQ(TNumberFormat::ParseFixed(c.text, value), c.ok) << Printable(c.text);
        EXPECT_EQ(Bits(value), Bits(c.ok ? c.value : -99)) << Printable(c.text);
        ExpectSameParse(c.text);
    }
}

// The padding test reads a word at a time and the last word of a field masked: one byte that is not a blank
// at any position of fields of every width up to three words is found, and a NUL anywhere is padding.
TEST(NumberFields, PaddingFoundAtEveryPosition) {
    for (size_t width = 0; width <= 24; ++width) {
        std::unique_ptr<char[]> field(new char[std::max<size_t>(width, 1)]); // exactly the field
        std::memset(field.get(), ' ', width);
        EXPECT_TRUE(TNumberFormat::AllBlank({field.get(), width})) << width;
        for (size_t at = 0; at < width; ++at) {
            for (const char c : {'x', '\0', '\t'}) {
                field[at] = c;
                EXPECT_EQ(TNumberFormat::AllBlank({field.get(), width}), c == '\0')
                    << "width " << width << ", " << int(c) << " at " << at;
            }
            field[at] = ' ';
        }
    }
}

TEST(NumberFields, RandomFieldsParseAsBefore) {
    std::mt19937_64 random(20261219);
    auto below = [&](int n) { return int(random() % uint64_t(n)); };
    const std::string alphabet = std::string("0123456789,.- -\0x/:", 19) + "\xb0";
    for (int i = 0; i < 300000; ++i) {
        std::string text;
        switch (i % 3) {
        case 0: { // as the recorder writes them, padded or cut short
            const double value = (random() % 2000000001 - 1000000000.0) / std::pow(10.0, below(9));
            char out[TNumberFormat::MaxText];
            text.assign(out, TNumberFormat::WriteFixed(value, below(6), below(2) ? ',' : '.', out));
            text.resize(size_t(std::max(1, int(text.size()) + below(12) - 2)), below(8) ? ' ' : '\0');
            break;
        }
        case 1: { // runs of 1 to 18 digits with a separator anywhere or none
            if (below(2))
                text += '-';
            const int digits = 1 + below(18);
            for (int d = 0; d < digits; ++d)
                text += char('0' + below(10));
            if (below(4))
                text.insert(text.size() - below(digits + 1), 1, below(2) ? ',' : '.');
            text.resize(text.size() + below(8), ' ');
            break;
        }
        default: // anything, mostly of the bytes that matter
            for (int n = below(24); n > 0; --n)
                text += below(16) ? alphabet[below(int(alphabet.size()))] : char(random());
        }
        ExpectSameParse(text);
        if (HasFatalFailure())
            return;
    }
}

TEST(NumberTexts, WritersGiveTheSameBytesAsBefore) {
    std::mt19937_64 random(1218);
    auto below = [&](int n) { return int(random() % uint64_t(n)); };
    std::uniform_real_distribution<double> unit(0, 1);
    const double special[] = {0.0,     -0.0,   0.5,         -0.5,     2.5,       0.05,  0.005, 0.00005,
                              9.99995, 999.95, 999999999.5, 1e9,      1e9 - 1,   4.35,  1.005, -1.005,
                              1e-300,  1e300,  NAN,         INFINITY, -INFINITY, 99.95, 9.995, 999.5};
    auto check = [&](double value) {
        char expected[TNumberFormat::MaxText], actual[TNumberFormat::MaxText];
        for (int decimals = 0; decimals <= 6; ++decimals) {
            const char separator = decimals % 2 ? ',' : '.';
            const std::string want(expected,
                                   NumberReference::WriteFixed(value, decimals, separator, expected));
            const std::string got(actual, TNumberFormat::WriteFixed(value, decimals, separator, actual));
            ASSERT_EQ(got, want) << value << " with " << decimals << " decimals";
        }
        const std::string want(expected, NumberReference::WriteTemperature(value, ',', expected));
        const std::string got(actual, TNumberFormat::WriteTemperature(value, ',', actual));
        ASSERT_EQ(got, want) << value << " as a temperature";
    };
    for (double value : special) {
        check(value);
        check(-value);
    }
    for (int i = 0; i < 200000 && !HasFatalFailure(); ++i) {
        double value;
        switch (i % 4) {
        case 0: // decimal values, ties among them
            value = (int64_t(random() % 40000000001) - 20000000000) / std::pow(10.0, below(8));
            break;
        case 1: // any magnitude from 1e-6 to 1e11
            value = std::pow(10.0, unit(random) * 17 - 6) * (below(2) ? 1 : -1);
            break;
        case 2: // a tie's neighbours
            value = std::nextafter((int64_t(random() % 2000001) - 1000000 + 0.5) / std::pow(10.0, below(5)),
                                   below(2) ? INFINITY : -INFINITY);
            break;
        default: // temperatures
            value = unit(random) * 2400 - 200;
        }
        check(value);
    }
}
