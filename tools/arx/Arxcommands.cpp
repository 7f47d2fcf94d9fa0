/*
 * Carries out the list, show, stats, check and export commands of a command-line tool over
 * measurement archives. Each command checks its options, opens its target (all but List through
 * OpenExperiment) and then writes text, JSON or CSV to the output stream, or a file in the case of
 * Export. Progress and the summary of a check go to the error stream, so that redirected results
 * stay parseable. Wrong requests leave as TUsageError and unusable archives as TArchiveError; a
 * command that gets through returns an exit code.
 */
#include "Arxcommands.h"

#include "Archiveerror.h"
#include "Archivesource.h"
#include "Csvexport.h"
#include "Jsonviews.h"
#include "Qualitycheck.h"
#include "Statistics.h"
#ifdef NX_HAVE_HDF5
#include "Hdf5export.h"
#endif

#include <cstdio>
#include <filesystem>
#include <limits>
#include <ostream>

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Stands for an open end of a time range: Stats and Export pass it, negated for the start, when
// the user gives no bound.
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Characters of a UTF-8 text (its bytes but the continuation bytes), as a terminal lines them up.
size_t Width(const std::string& text) {
    // In UTF-8 a continuation byte has the top bits 10, which the mask 0xC0 isolates. "°C" is the
    // bytes C2 B0 43: B0 is left out, so the width is 2 and not 3.
    size_t width = 0;
    for (unsigned char c : text)
        width += (c & 0xC0) != 0x80;
    return width;
}

// Rows of cells printed as columns padded to their widest cell, two blanks apart.
void PrintTable(std::ostream& out, const std::vector<std::vector<std::string>>& rows,
                const std::string& indent = "") {
    // The widths need a full pass of their own, since the first line can't be padded before the
    // last row has been measured.
    std::vector<size_t> widths;
    for (const auto& row : rows)
        for (size_t c = 0; c < row.size(); ++c) {
            // Rows may differ in length; the vector only grows, so a short row never drops the
            // width of a later column.
            widths.resize(std::max(widths.size(), row.size()));
            widths[c] = std::max(widths[c], Width(row[c]));
        }
    for (const auto& row : rows) {
        std::string line = indent;
        // The last cell of a row gets no padding, which keeps lines free of trailing blanks. In a
        // column 5 wide a cell of 3 characters is followed by 5 - 3 + 2 = 4 blanks; the
        // subtraction can't go below zero because the first pass took the maximum.
        for (size_t c = 0; c < row.size(); ++c) {
            line += row[c];
            if (c + 1 < row.size())
                line += std::string(widths[c] - Width(row[c]) + 2, ' ');
        }
        out << line << "\n";
    }
}

// The format must consume exactly one double. snprintf bounds the write to the buffer, so a longer
// result is cut to 63 characters.
std::string Number(double value, const char* format = "%.6g") {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// An infinite or NaN time becomes an empty text, which leaves a blank cell in tables and an empty
// field in CSV; 0.5 gives "0.5000".
std::string Seconds(double value) {
    return std::isfinite(value) ? Number(value, "%.4f") : "";
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing, so
// callers can probe any name the user typed.
bool IsArchiveRoot(const std::string& path) {
    std::error_code error;
    return fs::is_regular_file(fs::path(path) / "Contents.dbf", error);
}

std::string SensorText(const TChannel& channel) {
    const TSensorSlot& s = channel.Sensor();
    return "slot " + std::to_string(s.slot) + ": " + channel.BaseName() + " sensor " + s.id + " (" + s.model +
           ")";
}

void PrintRange(std::ostream& out, const TRangeStats& r) {
    // Infinite bounds are worded here, because Seconds would return an empty text and leave a bare
    // unit behind.
    const std::string from = std::isfinite(r.from) ? Seconds(r.from) + " s" : "the first row";
    const std::string to = std::isfinite(r.to) ? Seconds(r.to) + " s" : "the last row";
    out << "  " << r.label << ": " << from << " .. " << to << ", ";
    // A paused range ends after its duration: no row count, quantity table or energy line follows.
    if (r.paused) {
        out << "paused for " << Seconds(r.duration) << " s\n";
        return;
    }
    out << r.rows << " rows, " << Seconds(r.duration) << " s recorded\n";
    std::vector<std::vector<std::string>> rows = {
        {"quantity", "unit", "min", "at s", "max", "at s", "mean", "rms", "std"}};
    for (const TQuantityStats& q : r.quantities) {
        // Without a single counted value there is no minimum or mean to show, so dashes stand in
        // and the times stay blank.
        if (q.count == 0) {
            rows.push_back({q.name, q.unit, "-", "", "-", "", "-", "-", "-"});
            continue;
        }
        rows.push_back({q.name, q.unit, Number(q.min), Seconds(q.minTime), Number(q.max), Seconds(q.maxTime),
                        Number(q.mean), Number(q.rms), Number(q.std)});
    }
    PrintTable(out, rows, "    ");
    // The unit of the peak torque is taken from the first quantity, so a range flagged as torque
    // must carry at least one, with the torque in front.
    if (r.torque)
        out << "    energy " << Number(r.energy) << " J, revolutions " << Number(r.revolutions)
            << ", mean power " << Number(r.meanPower) << " W, peak torque " << Number(r.peakTorque) << " "
            << r.quantities.front().unit << " at " << Seconds(r.peakTorqueTime) << " s\n";
}

void PrintRangesCsv(std::ostream& out, int slot, const std::vector<TRangeStats>& ranges) {
    for (const TRangeStats& r : ranges) {
        // The seven leading columns are the same for each quantity of a range and end in a comma,
        // ready for the quantity's name. Their order, like that of the fields below, must match
        // the header line written by Stats.
        const std::string common = std::to_string(slot) + "," + r.label + "," + Seconds(r.from) + "," +
                                   Seconds(r.to) + "," + (r.paused ? "1" : "0") + "," +
                                   std::to_string(r.rows) + "," + Number(r.duration, "%.10g") + ",";
        // Four commas make five empty fields, keeping the column count equal for channels without
        // torque figures.
        std::string torque = ",,,,";
        if (r.torque)
            torque = Number(r.energy, "%.10g") + "," + Number(r.revolutions, "%.10g") + "," +
                     Number(r.meanPower, "%.10g") + "," + Number(r.peakTorque, "%.10g") + "," +
                     Number(r.peakTorqueTime, "%.4f");
        // One line per quantity, with the range's torque figures repeated on each. A quantity with
        // a count of 0 keeps its line but leaves its seven statistics empty.
        for (const TQuantityStats& q : r.quantities) {
            out << common << q.name << "," << q.unit << "," << q.count;
            for (double v : {q.min, q.minTime, q.max, q.maxTime, q.mean, q.rms, q.std})
                out << "," << (q.count > 0 ? Number(v, "%.10g") : "");
            out << "," << torque << "\n";
        }
        // Gives a range without quantities, or a paused one, a line with empty name and unit and a
        // count of 0, so that it still shows up in the CSV.
        if (r.quantities.empty() || r.paused)
            out << common << ",,0,,,,,,,," << torque << "\n";
    }
}

} // namespace

// Both streams are held by reference and must outlive this object. The progress flag decides
// whether Progress hands out a callback that reports or an empty one.
TArxCommands::TArxCommands(std::ostream& out, std::ostream& err, bool progress)
    : out_(out), err_(err), progress_(progress) {}

// Takes either one experiment folder or an archive followed by an experiment number counted from
// 1. The checks run from the cheapest to the most specific, so that each kind of wrong target gets
// its own message before anything is opened.
std::unique_ptr<TExperiment> TArxCommands::OpenExperiment(const std::vector<std::string>& target) {
    if (target.size() == 2) {
        int entry = 0;
        // stoi stops at the first character it can't use, so the consumed length is compared with
        // the whole text: "12x" converts to 12 but uses 2 of 3 characters and is refused. An empty
        // text passes that comparison with 0 of 0 and is caught by entry still being 0.
        size_t used = 0;
        try {
            entry = std::stoi(target[1], &used);
        } catch (const std::exception&) {
            used = 0;
        }
        if (used != target[1].size() || entry < 1)
            throw TUsageError("not an experiment number: \"" + target[1] + "\" (see arx list " + target[0] +
                              ")");
        if (!IsArchiveRoot(target[0]))
            throw TArchiveError(target[0], "not an archive: it has no Contents.dbf");
        // The contents are read only to count the entries; the cast in the comparison is sound
        // because entry is at least 1 by now.
        const size_t count = TArchiveSource::ReadContents(target[0]).size();
        if (static_cast<size_t>(entry) > count)
            throw TUsageError(target[0] + ": no experiment number " + std::to_string(entry) +
                              " (the archive lists " + std::to_string(count) + ")");
        return TExperiment::Open(target[0], entry);
    }
    if (target.size() != 1)
        throw TUsageError("name one experiment: its folder, or the archive and the experiment's number");
    if (IsArchiveRoot(target[0]))
        throw TUsageError(target[0] +
                          ": an archive, not an experiment: add the experiment's number (see arx list " +
                          target[0] + ")");
    std::error_code error;
    if (!fs::is_directory(target[0], error))
        throw TArchiveError(target[0], "no such experiment folder");
    try {
        return TExperiment::OpenFolder(target[0]);
    } catch (const TArchiveError& error) {
        // A folder that is there but is no experiment of its archive is a wrong name, not a damaged file.
        if (error.File() == target[0])
            throw TUsageError(error.what());
        // Rethrows the original exception unchanged, so an error about a file inside the folder
        // keeps its type and file name.
        throw;
    }
}

// Slot 0 selects every channel. The result is never empty, which lets Export use its first element
// unchecked; the pointers refer into the experiment, which has to stay alive while they are used.
std::vector<TChannel*> TArxCommands::Channels(TExperiment& experiment, int slot) const {
    std::vector<TChannel*> channels;
    for (TChannel& channel : experiment.Channels())
        if (slot == 0 || channel.Slot() == slot)
            channels.push_back(&channel);
    if (channels.empty())
        throw TUsageError(experiment.Info().folder + ": no channel " + std::to_string(slot));
    return channels;
}

TTableSource::TProgress TArxCommands::Progress(const TChannel& channel) const {
    if (!progress_)
        return {};
    const std::string name = fs::path(channel.DataPath()).filename().string();
    // The callback captures the stream and a copy of the name rather than this object or the
    // channel, so it depends only on the stream staying alive.
    std::ostream& err = err_;
    // The carriage return rewrites the same terminal line until done equals total, when a line
    // feed closes it. 512 of 2048 shows 25 %; a total of 0 shows 100 % and avoids the division.
    return [&err, name](int64_t done, int64_t total) {
        err << "\rreading " << name << ": " << (total > 0 ? done * 100 / total : 100) << " %"
            << (done == total ? "\n" : "") << std::flush;
    };
}

int TArxCommands::List(const TArxOptions& options) {
    if (options.target.size() != 1)
        throw TUsageError("name one archive");
    const std::vector<TExperimentInfo> rows = TArchiveSource::ReadContents(options.target[0]);
    if (options.json) {
        // Starting from an explicit array makes an empty archive print as [] and not as null.
        json list = json::array();
        for (const TExperimentInfo& info : rows)
            list.push_back(TJsonViews::Experiment(info));
        out_ << list.dump(2) << "\n";
        return ExitOk;
    }
    // The "#" column is the entry number that OpenExperiment expects after the archive's path;
    // "number" is a separate value stored with the experiment.
    std::vector<std::vector<std::string>> table = {
        {"#", "number", "date", "start", "stop", "channels", "rate", "folder", "comment"}};
    for (const TExperimentInfo& info : rows)
        table.push_back({std::to_string(info.entry), std::to_string(info.number), info.DateText(),
                         info.timeStart, info.timeStop, std::to_string(info.channelCount), info.rateText,
                         info.storedFolder, info.comment});
    PrintTable(out_, table);
    return ExitOk;
}

int TArxCommands::Show(const TArxOptions& options) {
    auto experiment = OpenExperiment(options.target);
    const TExperimentInfo& info = experiment->Info();
    if (options.json) {
        json view = TJsonViews::Experiment(info);
        json channels = json::array();
        for (const TChannel& channel : experiment->Channels()) {
            json events = json::array();
            for (const TChannelEvent& event : channel.Events())
                events.push_back(TJsonViews::Event(event));
            channels.push_back(
                {{"slot", channel.Slot()}, {"quantity", channel.BaseName()}, {"events", events}});
        }
        // The channels are added to the same object that List prints for an experiment, so both
        // commands share those fields.
        view["channel_list"] = channels;
        out_ << view.dump(2) << "\n";
        return ExitOk;
    }
    out_ << "Experiment " << info.number << " of " << info.DateText() << ", " << info.timeStart << " .. "
         << info.timeStop << "\n"
         << "Comment: " << info.comment << "\n"
         << "Folder: " << info.storedFolder << "\n"
         << "Rate: " << info.rateText << " samples/s, " << info.channelCount << " channel(s)\n";
    for (const TChannel& channel : experiment->Channels()) {
        const TSensorSlot& s = channel.Sensor();
        out_ << "\nChannel " << SensorText(channel) << "\n"
             << "  unit " << s.unit << ", ranges: time " << s.maxTime << " s, base " << s.maxBase
             << ", speed " << s.maxSpeed << ", power " << s.maxPower << "; averaging " << s.averaging
             << ", limit " << Number(s.limit) << "\n  events:\n";
        std::vector<std::vector<std::string>> rows = {{"number", "kind", "time s", "row"}};
        for (const TChannelEvent& event : channel.Events())
            rows.push_back({std::to_string(event.number), TArchiveSource::KindName(event.kind),
                            Seconds(event.time), std::to_string(event.row)});
        PrintTable(out_, rows, "    ");
    }
    return ExitOk;
}

int TArxCommands::Stats(const TArxOptions& options) {
    // Tested before the experiment is opened, so contradictory options fail without any reading.
    if (options.segments && (options.from || options.to))
        throw TUsageError("--segments and --from/--to exclude each other");
    auto experiment = OpenExperiment(options.target);
    // Collects the channels over the whole loop, because JSON has to come out as one document at
    // the end, while text and CSV are written channel by channel.
    json channels = json::array();
    if (options.csv)
        out_ << "slot,segment,from,to,paused,rows,duration,quantity,unit,count,min,min_time,max,max_time,"
                "mean,rms,"
                "std,energy,revolutions,mean_power,peak_torque,peak_torque_time\n";
    for (TChannel* channel : Channels(*experiment, options.channel)) {
        // Computed while the rows are read: the tool keeps none of them.
        std::vector<TRangeStats> ranges;
        if (options.segments)
            ranges = TStatistics::Segments(*channel, Progress(*channel));
        else
            ranges.push_back(TStatistics::Range(*channel, options.from.value_or(-Infinity),
                                                options.to.value_or(Infinity), Progress(*channel)));
        if (options.json) {
            json list = json::array();
            for (const TRangeStats& r : ranges)
                list.push_back(TJsonViews::Range(r));
            channels.push_back(
                {{"slot", channel->Slot()}, {"quantity", channel->BaseName()}, {"ranges", list}});
        } else if (options.csv) {
            PrintRangesCsv(out_, channel->Slot(), ranges);
        } else {
            out_ << "Channel " << SensorText(*channel) << "\n";
            for (const TRangeStats& r : ranges)
                PrintRange(out_, r);
        }
    }
    if (options.json)
        out_ << json({{"experiment", TJsonViews::Experiment(experiment->Info())}, {"channels", channels}})
                    .dump(2)
             << "\n";
    return ExitOk;
}

int TArxCommands::Check(const TArxOptions& options) {
    std::vector<TFinding> findings;
    // The archive test has to come first: OpenExperiment refuses an archive named without an
    // experiment number, whereas here that means checking all of it.
    if (options.target.size() == 1 && IsArchiveRoot(options.target[0]))
        findings = TQualityCheck::Archive(options.target[0]);
    else
        findings = TQualityCheck::Experiment(*OpenExperiment(options.target));
    if (options.json) {
        json list = json::array();
        for (const TFinding& f : findings)
            list.push_back(TJsonViews::Finding(f));
        out_ << list.dump(2) << "\n";
    } else {
        // A slot of 0 or less, a negative row and a NaN time mark parts that don't apply and are
        // left out. A finding at row 40 with rows = 3 reads "row 40 ... (and 2 rows after it)".
        for (const TFinding& f : findings) {
            out_ << f.experiment;
            if (f.slot > 0)
                out_ << ": slot " << f.slot;
            if (f.row >= 0)
                out_ << ", row " << f.row << (std::isnan(f.time) ? "" : " at " + Seconds(f.time) + " s")
                     << (f.rows > 1 ? " (and " + std::to_string(f.rows - 1) + " rows after it)" : "");
            out_ << ": " << f.kind << ": " << f.text << "\n";
        }
        err_ << (findings.empty() ? "no findings" : std::to_string(findings.size()) + " finding(s)") << "\n";
    }
    // Findings change the exit code in both output forms, so a script can tell the outcome without
    // parsing.
    return findings.empty() ? ExitOk : ExitFindings;
}

int TArxCommands::Export(const TArxOptions& options) {
    if (options.output.empty())
        throw TUsageError("name the output file with -o FILE");
    auto experiment = OpenExperiment(options.target);
    const std::vector<TChannel*> channels = Channels(*experiment, options.channel);
    const double from = options.from.value_or(-Infinity), to = options.to.value_or(Infinity);
    // CSV takes exactly one channel, so an experiment with several needs --channel; HDF5 gets all
    // the selected channels in one call. Only the CSV path passes a progress callback.
    if (options.format == "csv") {
        if (channels.size() > 1)
            throw TUsageError(experiment->Info().folder + ": " + std::to_string(channels.size()) +
                              " channels: choose one with --channel for CSV");
        TCsvExport::Write(channels[0]->Data(Progress(*channels[0])), from, to, options.output);
        return ExitOk;
    }
#ifdef NX_HAVE_HDF5
    if (options.format == "hdf5") {
        THdf5Export::Write(*experiment, channels, from, to, options.output);
        return ExitOk;
    }
#else
    // Without the library the format is still recognised, so the user learns that this build lacks
    // it instead of being told the name is unknown.
    if (options.format == "hdf5")
        throw TUsageError("this build of arx has no HDF5 export");
#endif
    throw TUsageError("unknown format \"" + options.format + "\": csv or hdf5");
}
