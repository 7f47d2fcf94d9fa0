// Names and numbering, number texts, event lines and Windows-1251: the text forms of the archive.
#include "Archiveerror.h"
#include "Archivenames.h"
#include "Cp1251.h"
#include "Eventline.h"
#include "Numberformat.h"
#include "Scratchfolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>

namespace {

// Pins the archive's text forms with fixed expected strings, and checks number rounding a second
// time against a reference that works on decimal digits. The tests do not depend on each other;
// the one that touches the disk does so in its own scratch folder. RoundedText is the reference
// rule, and ThreeDigits builds on it for temperatures. Sep is the platform's path separator
// narrowed to char, because on Windows the library's constant is a wide character; paths built
// with it make the expectations hold on either platform.
const std::string Sep(1, static_cast<char>(std::filesystem::path::preferred_separator));

TEST(ArchiveNames, FolderAndFileNames) {
    EXPECT_EQ(TArchiveNames::MonthFolder(2012, 1), "JAN-12");
    EXPECT_EQ(TArchiveNames::MonthFolder(2026, 12), "DEC-26");
    EXPECT_EQ(TArchiveNames::MonthFolder(2009, 5), "MAY-09");
    EXPECT_EQ(TArchiveNames::DayFolder(5), "D05");
    EXPECT_EQ(TArchiveNames::DayFolder(31), "D31");
    EXPECT_EQ(TArchiveNames::ExperimentFolder(1), "Experiment.001");
    EXPECT_EQ(TArchiveNames::ExperimentFolder(42), "Experiment.042");
    // Three digits is a minimum width, not a limit: number 1000 simply makes the name longer.
    EXPECT_EQ(TArchiveNames::ExperimentFolder(1000), "Experiment.1000");
    EXPECT_EQ(TArchiveNames::DataTableFile(3), "DataChannel3.txt");
    EXPECT_EQ(TArchiveNames::EventListFile(4), "DataSob4.txt");
    EXPECT_EQ(TArchiveNames::SchemaPath("a" + Sep + "DataChannel1.txt"), "a" + Sep + "DataChannel1.sch");
    // Only a dot in the last path component starts an extension. The dot in folder "a.b" must
    // survive, and a name without an extension gets .sch appended.
    EXPECT_EQ(TArchiveNames::SchemaPath("a.b" + Sep + "table"), "a.b" + Sep + "table.sch");
    const char* months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                            "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    for (int month = 1; month <= 12; ++month)
        EXPECT_EQ(TArchiveNames::MonthName(month), months[month - 1]);
    // A month outside 1 to 12 gives an empty text rather than an error.
    EXPECT_EQ(TArchiveNames::MonthName(13), "");
    // The hour is not padded, while minutes and seconds always take two digits.
    EXPECT_EQ(TArchiveNames::TimeOfDayText(9, 5, 7), "9:05:07");
    EXPECT_EQ(TArchiveNames::TimeOfDayText(14, 5, 7), "14:05:07");
    EXPECT_EQ(TArchiveNames::TimeOfDayText(0, 0, 0), "0:00:00");
}

TEST(ArchiveNames, JoinAddsOneSeparator) {
    const std::string root = Sep + "arch";
    EXPECT_EQ(TArchiveNames::Join(root, "Contents.dbf"), root + Sep + "Contents.dbf");
    EXPECT_EQ(TArchiveNames::Join(root + Sep, "Contents.dbf"), root + Sep + "Contents.dbf");
    // A forward slash already at the end counts as a separator on every platform, so none is added
    // after it.
    EXPECT_EQ(TArchiveNames::Join(root + "/", "x"), root + "/x");
    // Joining an empty name still adds the separator, which gives the folder path with its
    // trailing separator.
    EXPECT_EQ(TArchiveNames::Join(root, ""), root + Sep);
    // Both forms of the root give the same relative folder, stored with backslashes.
    const std::string folder = root + Sep + "JAN-12" + Sep + "D05" + Sep + "Experiment.001";
    EXPECT_EQ(TArchiveNames::StoredRelative(root, folder), "JAN-12\\D05\\Experiment.001");
    EXPECT_EQ(TArchiveNames::StoredRelative(root + Sep, folder), "JAN-12\\D05\\Experiment.001");
    // The way back turns the stored backslashes into the platform's own separator.
    EXPECT_EQ(TArchiveNames::FromStored(root, "JAN-12\\D05\\Experiment.001"), folder);
}

TEST(ArchiveNames, NumberingTakesTheSmallestFreeNumber) {
    std::set<std::string> existing;
    // The numbering asks this callback whether a path is taken, so a set of names stands in for
    // the disk.
    auto exists = [&](const std::string& path) { return existing.count(path) != 0; };
    const std::string day = "day";
    EXPECT_EQ(TArchiveNames::NextExperimentNumber(day, exists), 1);
    existing = {TArchiveNames::Join(day, "Experiment.001"), TArchiveNames::Join(day, "Experiment.002")};
    EXPECT_EQ(TArchiveNames::NextExperimentNumber(day, exists), 3);
    // With 001 gone and 002 still there the gap is filled: the answer is 1, not 3.
    existing.erase(TArchiveNames::Join(day, "Experiment.001"));
    EXPECT_EQ(TArchiveNames::NextExperimentNumber(day, exists), 1);
    existing.clear();
    // Numbers 1 to 999 are all taken, so the search has to go on past the three-digit names.
    for (int n = 1; n < 1000; ++n)
        existing.insert(TArchiveNames::Join(day, TArchiveNames::ExperimentFolder(n)));
    EXPECT_EQ(TArchiveNames::NextExperimentNumber(day, exists), 1000);
}

TEST(NumberFormat, PrecisionClassesByScaleCode) {
    // Indexed by scale code. Codes 0 to 11 repeat 0, 1, 2; the last four break the pattern with 0,
    // 2, 1, 3, so a plain remainder by 3 would be wrong for codes 13 to 15.
    const int classes[16] = {0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 1, 2, 0, 2, 1, 3};
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ(TNumberFormat::PrecisionClass(code), classes[code]) << code;
    // The class is not the number of decimals: class 1 has two and class 2 has one. The fine form
    // adds one decimal in each class.
    const int base[4] = {0, 2, 1, 3}, fine[4] = {1, 3, 2, 4};
    for (int c = 0; c < 4; ++c) {
        EXPECT_EQ(TNumberFormat::BaseDecimals(c), base[c]);
        EXPECT_EQ(TNumberFormat::FineDecimals(c), fine[c]);
    }
}

// Ties go away from zero, so 2.5 gives 3 where rounding to even would give 2. A carry may lengthen
// the whole part (9.99995 becomes 10,0000), and a negative value whose kept digits are all zero
// loses its sign (-0.004 becomes 0,00).
TEST(NumberFormat, FixedDecimalsRoundHalfAwayFromZero) {
    struct {
        double value;
        int decimals;
        const char* comma;
    } cases[] = {
        {12.3456, 2, "12,35"},     {12.3456, 3, "12,346"}, {1234.5678, 3, "1234,568"},
        {1234.5678, 2, "1234,57"}, {98.76, 1, "98,8"},     {98.76, 0, "99"},
        {12.345, 2, "12,35"},      {0.5, 0, "1"},          {2.5, 0, "3"},
        {-2.5, 0, "-3"},           {-1.25, 1, "-1,3"},     {-0.004, 2, "0,00"},
        {0.0, 4, "0,0000"},        {-0.0, 1, "0,0"},       {9.99995, 4, "10,0000"},
        {0.0002, 4, "0,0002"},     {123.0, 0, "123"},      {1e-7, 4, "0,0000"},
        {0.06, 1, "0,1"},          {999.5, 0, "1000"},     {1e20, 0, "100000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TNumberFormat::Fixed(c.value, c.decimals, ','), c.comma) << c.value;
        std::string point = c.comma;
        for (char& ch : point)
            ch = ch == ',' ? '.' : ch;
        EXPECT_EQ(TNumberFormat::Fixed(c.value, c.decimals, '.'), point) << c.value;
    }
    EXPECT_EQ(TNumberFormat::Fixed(NAN, 2, ','), "NAN");
    EXPECT_EQ(TNumberFormat::Fixed(-INFINITY, 2, ','), "-INF");
    // 309 digits before the separator, then the separator and 20 decimals: the longest texts must
    // come out uncut.
    EXPECT_EQ(TNumberFormat::Fixed(1.7e308, 20, ',').size(), 309u + 21u);
}

// The reference rule, written out on texts: the shortest decimal text of the value, rounded half away from
// zero at the wanted decimal.
std::string RoundedText(double value, int decimals) {
    char text[400];
    // The shortest digits that read back as the same double, without an exponent. A value such as
    // 12.345 thus shows its tie as written, whatever binary fraction is stored. The value must be
    // finite, and its sign is left for the end.
    char* end = std::to_chars(text, text + sizeof text, std::fabs(value), std::chars_format::fixed).ptr;
    std::string digits(text, end);
    const size_t point = digits.find('.');
    const std::string whole = digits.substr(0, point);
    std::string fraction = point == std::string::npos ? "" : digits.substr(point + 1);
    // Zeros are added so that the digit after the last kept one exists: 5 at two decimals gets the
    // fraction "000".
    fraction.resize(std::max(fraction.size(), static_cast<size_t>(decimals) + 1), '0');
    // Kept without the point, so that a carry can run from the decimals into the whole part.
    std::string kept = whole + fraction.substr(0, decimals);
    if (fraction[decimals] >= '5') {
        int i = static_cast<int>(kept.size()) - 1;
        // The carry turns trailing nines into zeros. For 9.996 at two decimals, "999" becomes
        // "000", i drops to -1 and a leading 1 gives "1000", read as 10.00.
        while (i >= 0 && kept[i] == '9')
            kept[i--] = '0';
        if (i < 0)
            kept.insert(0, "1");
        else
            ++kept[i];
    }
    // Split by counting from the right, because the carry may have made the whole part one digit
    // longer.
    std::string result = kept.substr(0, kept.size() - decimals);
    if (decimals > 0)
        result += "." + kept.substr(kept.size() - decimals);
    // The minus sign needs a nonzero digit among those kept, so -0.004 at two decimals is "0.00".
    if (std::signbit(value) && kept.find_first_not_of('0') != std::string::npos)
        result = "-" + result;
    return result;
}

// The value rounded to three significant digits by the same rule, for 1 <= |value| < 1000.
double ThreeDigits(double value) {
    const double magnitude = std::fabs(value);
    // One digit before the point leaves two decimals, two leave one, three leave none: 5.43 stays,
    // 23.46 becomes 23.5, 123.4 becomes 123.
    const int decimals = magnitude < 10 ? 2 : magnitude < 100 ? 1 : 0;
    const double rounded = std::stod(RoundedText(magnitude, decimals));
    return value < 0 ? -rounded : rounded;
}

TEST(NumberFormat, AgreesWithTheRoundingRuleOnManyValues) {
    // A fixed seed, so a failing value comes up again on the next run with the same standard
    // library.
    std::mt19937_64 random(20261218);
    std::uniform_int_distribution<int64_t> integers(-2000000000, 2000000000);
    std::uniform_int_distribution<int> scales(0, 7);
    std::uniform_real_distribution<double> reals(-1e6, 1e6);
    for (int i = 0; i < 200000; ++i) {
        // Decimal-looking values (ties among them), and arbitrary doubles.
        const double value = i % 2 ? integers(random) / std::pow(10.0, scales(random)) : reals(random);
        // The remainders by 2 and by 5 are independent, so both kinds of value meet each count of
        // decimals from 0 to 4.
        const int decimals = i % 5;
        ASSERT_EQ(TNumberFormat::Fixed(value, decimals, '.'), RoundedText(value, decimals))
            << value << " " << decimals;
        const double magnitude = std::fabs(value);
        // From 999.5 on, three digits round up to 1000 and the text takes its exponent form, which
        // the reference does not produce; below 1, ThreeDigits would keep too few digits.
        if (magnitude >= 1 && magnitude < 999) {
            // Rounded twice on purpose: 5.446 becomes 5.45 and then 5.5, while a single rounding
            // to one decimal would give 5.4.
            ASSERT_EQ(TNumberFormat::Temperature(value, '.'), RoundedText(ThreeDigits(value), 1)) << value;
        }
    }
}

// The exponent form starts where the rounded value reaches 1000: 999.4 stays "999,0" but 999.6 is
// "1E3". Its mantissa drops trailing zeros, while the plain form always shows one decimal, even in
// "123,0".
TEST(NumberFormat, TemperatureHasThreeSignificantDigitsAndOneDecimal) {
    struct {
        double value;
        const char* text;
    } cases[] = {
        {23.46, "23,5"}, {123.4, "123,0"}, {5.43, "5,4"},    {-5.43, "-5,4"},    {0.04, "0,0"},
        {0.0, "0,0"},    {999.4, "999,0"}, {999.6, "1E3"},   {1234.5, "1,23E3"}, {-45000.0, "-4,5E4"},
        {12.25, "12,3"}, {0.96, "1,0"},    {1e300, "1E300"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TNumberFormat::Temperature(c.value, ','), c.text) << c.value;
    EXPECT_EQ(TNumberFormat::Temperature(23.46, '.'), "23.5");
}

TEST(NumberFormat, ParseAcceptsBothSeparators) {
    struct {
        const char* text;
        bool ok;
        double value;
    } cases[] = {
        {"12,35", true, 12.35}, {"12.35", true, 12.35}, {" -0,5 ", true, -0.5},
        {"1,23E3", true, 1230}, {"+7", true, 7},        {"", false, 0},
        {"abc", false, 0},      {"1,2,3", false, 0},    {"12 35", false, 0},
    };
    for (const auto& c : cases) {
        // A marker value: a text that is refused must leave the caller's variable as it was.
        double value = -99;
        EXPECT_EQ(TNumberFormat::Parse(c.text, value), c.ok) << c.text;
        EXPECT_DOUBLE_EQ(value, c.ok ? c.value : -99) << c.text;
    }
}

TEST(EventLine, LinesAndTableTexts) {
    EXPECT_EQ(TEventLine::Line(EventStart, 1, 0.0), "1-Start (0.0000)");
    EXPECT_EQ(TEventLine::Line(EventPause, 5, 0.0004), "5-Pause (0.0004)");
    EXPECT_EQ(TEventLine::Line(EventClick, -3, 12345.67891), "-3-Click (12345.6789)");
    EXPECT_EQ(TEventLine::TableText(EventResume, 6), "6-Resume");
    // Cut to the 16 characters of the Event field.
    EXPECT_EQ(TEventLine::TableText(EventResume, 1234567890), "1234567890-Resum");
}

TEST(EventLine, ParseTakesTheNumberKindAndTime) {
    TEventInfo info = TEventLine::Parse("7-End (12.3456)");
    EXPECT_EQ(info.number, 7);
    EXPECT_EQ(info.kind, EventEnd);
    EXPECT_TRUE(info.hasTime);
    // Ticks are ten-thousandths, so the four decimals are held exactly as an integer.
    EXPECT_EQ(info.timeTicks, 123456);
    EXPECT_DOUBLE_EQ(info.time, 12.3456);

    info = TEventLine::Parse("12-something else");
    EXPECT_EQ(info.number, 12);
    // An unknown kind is reported as -1 and is not an error; only the leading number is required.
    EXPECT_EQ(info.kind, -1);
    EXPECT_FALSE(info.hasTime);

    // The time needs a point and exactly four decimals; the text between the first "(" and the last ")".
    for (const char* line : {"1-Start (0.000)", "1-Start (0,0000)", "1-Start (x.0000)", "1-Start 0.0000)",
                             "1-Start (.0000)", "1-Start (1.00000)"})
        EXPECT_FALSE(TEventLine::Parse(line).hasTime) << line;
    // Only the outermost parentheses are removed, so the inner pair stays in the text.
    EXPECT_EQ(TEventLine::Parse("2-Click ((3.0001))").timeText, "(3.0001)");
}

TEST(EventLine, ALineWithoutItsNumberIsAnErrorNamingTheFile) {
    // The number must start the line and be followed directly by the dash; the last case has a
    // number too large for 32 bits.
    for (const char* line : {"", "Start (0.0000)", "-Start (0.0000)", "x1-Start (0.0000)", "1 -Start",
                             "99999999999-End (0.0000)"}) {
        try {
            TEventLine::Parse(line, "DataSob1.txt");
            ADD_FAILURE() << "accepted: " << line;
        } catch (const TArchiveError& error) {
            EXPECT_EQ(error.File(), "DataSob1.txt");
        }
    }
}

TEST(EventLine, ListFilesRoundTripAndReportTheirLine) {
    TScratchFolder folder;
    const std::string path = folder.File("DataSob1.txt");
    TEventLine::WriteList(path, {"1-Start (0.0000)", "7-End (0.0008)"});
    // The last line gets its CR LF too.
    EXPECT_EQ(TScratchFolder::Read(path), "1-Start (0.0000)\r\n7-End (0.0008)\r\n");
    std::vector<TEventInfo> events = TEventLine::ParseList(path);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].kind, EventEnd);
    EXPECT_EQ(events[1].timeTicks, 8);

    // Plain line feeds and a last line without its end are read too.
    TScratchFolder::Write(path, "1-Start (0.0000)\n2-Click (1.0000)");
    EXPECT_EQ(TEventLine::ReadList(path), (std::vector<std::string>{"1-Start (0.0000)", "2-Click (1.0000)"}));

    TScratchFolder::Write(path, "1-Start (0.0000)\r\nbroken\r\n");
    try {
        TEventLine::ParseList(path);
        ADD_FAILURE();
    } catch (const TArchiveError& error) {
        EXPECT_EQ(error.File(), path);
        EXPECT_NE(error.Problem().find("line 2"), std::string::npos) << error.what();
    }
    EXPECT_THROW(TEventLine::ReadList(folder.File("missing.txt")), TArchiveError);
    // The folder "no" was never created, so the file cannot be opened for writing, even for an
    // empty list.
    EXPECT_THROW(TEventLine::WriteList(folder.File("no") + Sep + "x.txt", {}), TArchiveError);
}

// UTF-8 text whatever the compiler's execution character set (Windows-1251 in the Windows build).
std::string Utf8(const char8_t* text) {
    // u8 literals have their own character type in C++20; their bytes may be read through a char
    // pointer unchanged.
    return reinterpret_cast<const char*>(text);
}

TEST(Cp1251, ConvertsEveryCharacterOfTheCodePage) {
    std::string all;
    // Byte 0x98 is left out because the code page assigns it no character: it decodes to the
    // replacement character, which has no byte to go back to.
    for (int byte = 1; byte < 256; ++byte)
        if (byte != 0x98)
            all += static_cast<char>(byte);
    EXPECT_EQ(TCp1251::FromUtf8(TCp1251::ToUtf8(all)), all);

    EXPECT_EQ(TCp1251::ToUtf8("\xCF\xF0\xE8\xE2\xE5\xF2"), Utf8(u8"Привет"));
    // The digit 1 is written as \x31 in the expected bytes, since a plain 1 after \xB9 would be
    // read as part of that escape.
    EXPECT_EQ(TCp1251::FromUtf8(Utf8(u8"Привет, Ёё №1 €")),
              "\xCF\xF0\xE8\xE2\xE5\xF2, \xA8\xB8 \xB9\x31 \x88");
    EXPECT_EQ(TCp1251::ToUtf8("\x98"), "\xEF\xBF\xBD");
}

TEST(Cp1251, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // Kept out of the macros, which would quote them in the execution character set.
    const std::string han = Utf8(u8"a日b"), emoji = Utf8(u8"😀");
    // One question mark for each character, not for each byte: the first takes three bytes in
    // UTF-8, the emoji four.
    EXPECT_EQ(TCp1251::FromUtf8(han), "a?b");
    EXPECT_EQ(TCp1251::FromUtf8(emoji), "?");
    // Invalid UTF-8: a lone continuation byte, a cut sequence, an overlong form, a surrogate.
    EXPECT_EQ(TCp1251::FromUtf8("\x80x"), "?x");
    EXPECT_EQ(TCp1251::FromUtf8("x\xD0"), "x?");
    // An overlong or surrogate sequence is consumed as a whole and gives a single mark.
    EXPECT_EQ(TCp1251::FromUtf8("\xC0\xAF"), "?");
    EXPECT_EQ(TCp1251::FromUtf8("\xED\xA0\x80"), "?");
}

} // namespace
