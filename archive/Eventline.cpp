/*
 * Turns numbered events into list lines and table texts, and reads such lines back. ReadList
 * splits a file into lines and Parse takes each one apart, strict about the number but lenient
 * about kind and time; ParseList joins the two and stops at the first bad line. Writing goes the
 * other way: Line builds the text of one event and WriteList stores a finished set. The functions
 * share no state beyond the constant kind names.
 */
#include "Eventline.h"

#include "Archiveerror.h"
#include "Numberformat.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

// Indexed by TEventKind, so the order must match the enum; Parse also tries the names in this
// order.
const char* const KindNames[TEventLine::KindCount] = {"Start", "End", "Pause", "Resume", "Click"};

// A time text of the recorder's form: optional minus, digits, a point and exactly four digits.
bool ParseTime(std::string_view text, TEventInfo& info) {
    // Exactly four digits after the point let the text be read as a whole number of ticks:
    // "12.0345" becomes 120345, with no binary rounding.
    size_t point = text.find('.');
    if (point == std::string_view::npos || text.size() - point - 1 != 4)
        return false;
    std::string digits;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (i == point)
            continue;
        if (c == '-' && i == 0)
            digits += c;
        else if (c >= '0' && c <= '9')
            digits += c;
        else
            return false;
    }
    int64_t ticks = 0;
    auto result = std::from_chars(digits.data(), digits.data() + digits.size(), ticks);
    // Rejects overflow of 64 bits and a missing whole part, as in ".0004" or "-.0004". info is
    // written only after this test, so a malformed time leaves it untouched.
    if (result.ec != std::errc() || result.ptr != digits.data() + digits.size() || point == 0 ||
        (point == 1 && text[0] == '-'))
        return false;
    info.timeTicks = ticks;
    info.time = static_cast<double>(ticks) / 10000.0;
    info.hasTime = true;
    return true;
}

} // namespace

const char* TEventLine::KindName(int kind) {
    return kind >= 0 && kind < KindCount ? KindNames[kind] : "";
}

std::string TEventLine::Line(int kind, int number, double time) {
    return std::to_string(number) + "-" + KindName(kind) + " (" + TNumberFormat::Fixed(time, 4, '.') + ")";
}

// The cut takes characters from the end, so the number survives and a long one shortens the kind:
// 1234567890 with Resume gives "1234567890-Resum".
std::string TEventLine::TableText(int kind, int number) {
    return (std::to_string(number) + "-" + KindName(kind)).substr(0, TableTextWidth);
}

TEventInfo TEventLine::Parse(std::string_view line, const std::string& file) {
    TEventInfo info;
    size_t dash = line.find('-');
    // Without a dash the number text is empty and fails the test below, as do "12x-End" and a
    // number too large for int.
    std::string_view numberText = line.substr(0, dash == std::string_view::npos ? 0 : dash);
    auto result = std::from_chars(numberText.data(), numberText.data() + numberText.size(), info.number);
    if (numberText.empty() || result.ec != std::errc() || result.ptr != numberText.data() + numberText.size())
        throw TArchiveError(file, "event line \"" + std::string(line.substr(0, 80)) +
                                      "\" has no event number before \"-\"");
    for (int kind = 0; kind < KindCount; ++kind) {
        if (line.find(KindNames[kind]) != std::string_view::npos) {
            info.kind = kind;
            break;
        }
    }
    // Taking the last ")" keeps inner parentheses in timeText. The result of ParseTime can be
    // ignored because hasTime records it.
    size_t open = line.find('(');
    size_t close = line.rfind(')');
    if (open != std::string_view::npos && close != std::string_view::npos && open < close) {
        info.timeText = std::string(line.substr(open + 1, close - open - 1));
        ParseTime(info.timeText, info);
    }
    return info;
}

std::vector<std::string> TEventLine::ReadList(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file)
        throw TArchiveError(path, "cannot open the event list" + TArchiveError::SystemReason());
    // An empty file sets the fail state of content, not the bad state of file, so it yields an
    // empty list rather than an error.
    std::ostringstream content;
    content << file.rdbuf();
    if (file.bad())
        throw TArchiveError(path, "cannot read the event list");
    std::string text = content.str();
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        size_t next = end == std::string::npos ? text.size() : end + 1;
        size_t stop = end == std::string::npos ? text.size() : end;
        // Binary mode leaves the CR in place, so it is dropped here; a bare LF ends a line too.
        // Blank lines stay as empty strings, which keeps index + 1 equal to the line number that
        // ParseList reports.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = next;
    }
    return lines;
}

std::vector<TEventInfo> TEventLine::ParseList(const std::string& path) {
    std::vector<std::string> lines = ReadList(path);
    std::vector<TEventInfo> events;
    events.reserve(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        try {
            events.push_back(Parse(lines[i], path));
        } catch (const TArchiveError& error) {
            throw TArchiveError(path, "line " + std::to_string(i + 1) + ": " + error.Problem());
        }
    }
    return events;
}

void TEventLine::WriteList(const std::string& path, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        throw TArchiveError(path, "cannot create the event list" + TArchiveError::SystemReason());
    errno = 0;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    // The flush comes first in the expression so that it runs even after a short write. The reason
    // is taken before fclose, which may change errno, and the file is closed whether or not
    // writing worked.
    written = std::fflush(file) == 0 && written;
    std::string reason = TArchiveError::SystemReason();
    bool closed = std::fclose(file) == 0;
    if (!written || !closed)
        throw TArchiveError(path, "cannot write the event list" + reason);
}
