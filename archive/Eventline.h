// Event lines: the channel's event list "DataSob<n>.txt" and the Event field of the data table.
//
// A list line is "<number>-<Kind> (<time>)", the time in seconds with a point and exactly four decimals,
// whatever the regional settings (for example "5-Pause (0.0004)"); lines end with CR LF. The Event field of
// the sample that carries the event holds "<number>-<Kind>", cut to 16 characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum TEventKind { EventStart = 0, EventEnd = 1, EventPause = 2, EventResume = 3, EventClick = 4 };

// One parsed line. Only the number is required; a line without a kind or a well-formed time keeps the rest.
struct TEventInfo {
    int number = 0;
    int kind = -1;         // TEventKind, or -1 if the line names no kind
    bool hasTime = false;  // the text between the first "(" and the last ")" is a time with 4 decimals
    double time = 0;       // seconds
    int64_t timeTicks = 0; // the time in units of 0.0001 s (the time text with its point removed)
    std::string timeText;  // the text between the first "(" and the last ")", as it stands
};

class TEventLine {
public:
    static constexpr int KindCount = 5;
    static constexpr int TableTextWidth = 16;

    // "Start", "End", "Pause", "Resume", "Click"; an empty string outside 0..4.
    static const char* KindName(int kind);
    // "%d-<Kind> (%.4f)" with a point as decimal separator.
    static std::string Line(int kind, int number, double time);
    // "%d-<Kind>", cut to 16 characters.
    static std::string TableText(int kind, int number);

    // Parses one line (without its line end). The number is the text before the first "-" and must be a
    // decimal integer (optionally signed); otherwise TArchiveError naming `file` and the line is raised.
    // The kind is the first of the kind names, in kind order, that occurs anywhere in the line.
    static TEventInfo Parse(std::string_view line, const std::string& file = "event line");

    // Reads an event list: its lines without their CR LF (a last line without a line end counts too).
    // TArchiveError naming the file if it cannot be read.
    static std::vector<std::string> ReadList(const std::string& path);
    // Reads and parses a whole list; TArchiveError naming the file and the line number on a bad line.
    static std::vector<TEventInfo> ParseList(const std::string& path);
    // Writes the whole list, each line ended by CR LF, replacing the file. TArchiveError on failure.
    static void WriteList(const std::string& path, const std::vector<std::string>& lines);
};
