// The archive's folder and file names, the experiment numbering and the join rule.
//
// An archive root R holds "Contents.dbf" and the folders R/MMM-YY/DDD/Experiment.NNN, for example
// R/JAN-12/D05/Experiment.001. Each experiment folder holds, per channel slot n, "DataChannel<n>.txt" (with
// "DataChannel<n>.sch" beside it) and "DataSob<n>.txt". On disk the platform's separator is used; the
// relative folder stored in the contents table (ImDirData) always uses the backslash.
// All names are plain ASCII.
#pragma once

#include <functional>
#include <string>
#include <string_view>

class TArchiveNames {
public:
    static constexpr const char* ContentsFile = "Contents.dbf";

    // path + separator + name; the separator is left out when path already ends with one ("/" on every
    // platform, "\" too on Windows). Join(path, "") gives path with a trailing separator.
    static std::string Join(const std::string& path, const std::string& name);
    // True if the character separates folders on this platform.
    static bool IsSeparator(char c);

    // "JAN" .. "DEC" for month 1..12; an empty string for any other month.
    static std::string MonthName(int month);
    // Month folder name: "JAN-12" for January 2012 (the year's third and fourth digits).
    static std::string MonthFolder(int year, int month);
    // Day folder name: "D05" for the 5th.
    static std::string DayFolder(int day);
    // The experiment number text ".%.03d": ".001", ".042", ".1000".
    static std::string NumberText(int number);
    // "Experiment" + NumberText(number).
    static std::string ExperimentFolder(int number);
    // The smallest number from 1 upwards whose experiment folder inside dayFolder does not exist, as told
    // by folderExists (given the full path).
    static int NextExperimentNumber(const std::string& dayFolder,
                                    const std::function<bool(const std::string&)>& folderExists);

    // "DataChannel<slot>.txt", "DataSob<slot>.txt".
    static std::string DataTableFile(int slot);
    static std::string EventListFile(int slot);
    // The schema file beside a data table: the same path with the extension ".sch" instead of ".txt"
    // (or with ".sch" appended when the path has no extension).
    static std::string SchemaPath(const std::string& dataTablePath);

    // folder relative to root: folder with Join(root, "") removed from its front (folder unchanged if it
    // does not start with it), in the stored form, with backslashes.
    static std::string StoredRelative(const std::string& root, const std::string& folder);
    // A stored relative folder (backslashes) turned into a path below root with the platform's separator.
    static std::string FromStored(const std::string& root, const std::string& storedRelative);

    // Compares two ASCII names without regard to case, as the readers match field and key names.
    static bool EqualNoCase(std::string_view a, std::string_view b);

    // Time of day as the contents table stores it: 24-hour clock, hours without a leading zero, two-digit
    // minutes and seconds: "9:05:07", "14:05:07".
    static std::string TimeOfDayText(int hour, int minute, int second);
};
