/*
 * Composes the archive's names from numbers and turns folders from the platform's form into the
 * stored backslash form and back. The functions work on strings alone; the disk is consulted only
 * through the caller's folderExists. Join's separator rule underlies the numbering search and both
 * conversions, so a change to it reaches all three.
 */
#include "Archivenames.h"

#include <cstdio>
#include <filesystem>

namespace {

const char* const MonthNames[12] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                    "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// preferred_separator is a wchar_t on Windows; both possible values are ASCII, so the cast loses
// nothing.
constexpr char PlatformSeparator = static_cast<char>(std::filesystem::path::preferred_separator);

} // namespace

bool TArchiveNames::IsSeparator(char c) {
    return c == '/' || c == PlatformSeparator;
}

std::string TArchiveNames::Join(const std::string& path, const std::string& name) {
    // An empty path gets a separator too, so Join("", "x") begins with one.
    if (!path.empty() && IsSeparator(path.back()))
        return path + name;
    return path + PlatformSeparator + name;
}

std::string TArchiveNames::MonthName(int month) {
    if (month < 1 || month > 12)
        return {};
    return MonthNames[month - 1];
}

std::string TArchiveNames::MonthFolder(int year, int month) {
    // The year's third and fourth characters in decimal; years before 1000 have fewer, and give what
    // is there.
    std::string yearText = std::to_string(year);
    // 2012 gives "12", 987 gives "7", and 45 stays "45".
    std::string yy = yearText.size() > 2 ? yearText.substr(2, 2) : yearText;
    return MonthName(month) + "-" + yy;
}

std::string TArchiveNames::DayFolder(int day) {
    char text[16];
    std::snprintf(text, sizeof text, "D%02d", day);
    return text;
}

std::string TArchiveNames::NumberText(int number) {
    char text[24];
    // The precision pads to at least three digits and cuts nothing off, so numbers past 999 just
    // grow longer.
    std::snprintf(text, sizeof text, ".%.03d", number);
    return text;
}

std::string TArchiveNames::ExperimentFolder(int number) {
    return "Experiment" + NumberText(number);
}

int TArchiveNames::NextExperimentNumber(const std::string& dayFolder,
                                        const std::function<bool(const std::string&)>& folderExists) {
    // The first gap is taken: with .001 and .003 present the result is 2. The search ends only
    // when folderExists returns false.
    int number = 1;
    while (folderExists(Join(dayFolder, ExperimentFolder(number))))
        ++number;
    return number;
}

std::string TArchiveNames::DataTableFile(int slot) {
    return "DataChannel" + std::to_string(slot) + ".txt";
}

std::string TArchiveNames::EventListFile(int slot) {
    return "DataSob" + std::to_string(slot) + ".txt";
}

std::string TArchiveNames::SchemaPath(const std::string& dataTablePath) {
    size_t dot = dataTablePath.find_last_of('.');
    size_t separator = dataTablePath.find_last_of("/\\");
    // A dot before the last separator belongs to a folder name: "a.b/table" becomes
    // "a.b/table.sch", not "a.sch".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator))
        return dataTablePath + ".sch";
    return dataTablePath.substr(0, dot) + ".sch";
}

std::string TArchiveNames::StoredRelative(const std::string& root, const std::string& folder) {
    // The trailing separator keeps root "/arc" from matching "/archive/x". The comparison is
    // exact, case included.
    std::string prefix = Join(root, "");
    std::string relative =
        folder.compare(0, prefix.size(), prefix) == 0 ? folder.substr(prefix.size()) : folder;
    for (char& c : relative)
        if (IsSeparator(c))
            c = '\\';
    return relative;
}

std::string TArchiveNames::FromStored(const std::string& root, const std::string& storedRelative) {
    std::string relative = storedRelative;
    for (char& c : relative)
        if (c == '\\')
            c = PlatformSeparator;
    return Join(root, relative);
}

std::string TArchiveNames::TimeOfDayText(int hour, int minute, int second) {
    char text[40];
    std::snprintf(text, sizeof text, "%d:%02d:%02d", hour, minute, second);
    return text;
}

bool TArchiveNames::EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // Only a to z are folded, by the ASCII distance of 32, so the result doesn't depend on the
        // locale.
        char x = a[i] >= 'a' && a[i] <= 'z' ? static_cast<char>(a[i] - 32) : a[i];
        char y = b[i] >= 'a' && b[i] <= 'z' ? static_cast<char>(b[i] - 32) : b[i];
        if (x != y)
            return false;
    }
    return true;
}
