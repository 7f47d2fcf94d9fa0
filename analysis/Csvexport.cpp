/*
 * Writes a time range of a channel's rows as CSV text. Write finds the range by binary search,
 * gathers lines in one buffer that it empties to a temporary file as it fills, and commits that
 * file over the target as its last step. An exception before then, also one from the progress
 * callback, skips the commit.
 */
#include "Csvexport.h"

#include "Archiveerror.h"
#include "Numberformat.h"
#include "Replacedfile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// A text field quoted when it holds a comma, a quote or a line end.
std::string Quoted(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos)
        return text;
    std::string quoted = "\"";
    for (char c : text) {
        // A quote inside a quoted field is doubled: a "b" becomes "a ""b""".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

struct TFileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string TCsvExport::Header(const TChannelData& data) {
    std::string header;
    for (const TColumn& column : data.columns)
        header += Quoted(column.name + " [" + column.unit + "]") + ",";
    return header + "event";
}

void TCsvExport::Write(const TChannelData& data, double from, double to, const std::string& path,
                       const TTableSource::TProgress& progress) {
    TReplacedFile target(path);
    std::unique_ptr<std::FILE, TFileCloser> file(std::fopen(target.TemporaryPath().c_str(), "wb"));
    if (!file)
        throw TArchiveError(path, "cannot be created" + TArchiveError::SystemReason());
    std::string line = Header(data) + "\n";
    const TValues& time = data.Time();
    // Both searches need ascending times. With times 0, 0.1, 0.2, 0.3 and the range 0.1 to 0.2,
    // first is 1 and last is 3. Starting the second search at first keeps last from falling below
    // it, so a reversed range is empty.
    const int64_t first = std::lower_bound(time.begin(), time.end(), from) - time.begin();
    const int64_t last = std::upper_bound(time.begin() + first, time.end(), to) - time.begin();
    char number[TNumberFormat::MaxText];
    for (int64_t row = first; row < last; ++row) {
        if (progress && (row - first) % (1 << 18) == 0)
            progress(row - first, last - first);
        for (const TColumn& column : data.columns) {
            const double value = column.values[static_cast<size_t>(row)];
            // NaN leaves the cell empty, but the comma still follows, so the columns stay aligned.
            if (!std::isnan(value))
                line.append(number, TNumberFormat::WriteFixed(value, column.decimals, '.', number));
            line += ',';
        }
        // Event texts are keyed by table row, not by position in the range.
        if (auto event = data.eventTexts.find(row); event != data.eventTexts.end())
            line += Quoted(event->second);
        line += '\n';
        if (line.size() > (1 << 16)) {
            if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size())
                throw TArchiveError(path, "cannot be written" + TArchiveError::SystemReason());
            line.clear();
        }
    }
    // The flush is checked here because TFileCloser drops the result of fclose; a full disk would
    // otherwise go unnoticed.
    if (std::fwrite(line.data(), 1, line.size(), file.get()) != line.size() || std::fflush(file.get()) != 0)
        throw TArchiveError(path, "cannot be written" + TArchiveError::SystemReason());
    // The file has to be closed before the commit, as Windows does not normally let an open file
    // be replaced.
    file.reset();
    if (progress)
        progress(last - first, last - first);
    target.Commit();
}
