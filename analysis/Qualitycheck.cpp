/*
 * Checks recorded rows for faults and returns them as a list of findings. Archive builds each
 * experiment and calls Experiment, which runs Channel on each of its channels; Channel passes one
 * TFindings collector through the separate checks, so its list is ordered by check, not by row.
 * Read errors are caught per channel and per experiment, so one bad file becomes a finding and the
 * rest are still checked.
 */
#include "Qualitycheck.h"

#include "Archiveerror.h"
#include "Archivesource.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>

namespace {

class TFindings {
public:
    // Keeps a reference to the times, so the channel's data must outlive the collector.
    TFindings(int slot, const TValues& time) : slot_(slot), time_(time) {}

    // A finding at `row`; one that continues the run of the last finding of the same kind joins it.
    void Add(int64_t row, const std::string& kind, const std::string& text, bool joinRuns = false) {
        if (joinRuns) {
            auto run = lastOfKind_.find(kind);
            if (run != lastOfKind_.end()) {
                // A run from row 5 with 3 rows covers 5 to 7, so row 8 extends it and row 9 starts
                // a new finding. The text is compared too because torque, speed and power clipping
                // share one kind.
                TFinding& last = list_[run->second];
                if (last.row + last.rows == row && last.text == text) {
                    ++last.rows;
                    return;
                }
            }
        }
        TFinding finding;
        finding.slot = slot_;
        finding.row = row;
        // A row outside the table, such as -1 for a whole file, gets time 0 instead of an
        // out-of-range read.
        finding.time = row >= 0 && row < static_cast<int64_t>(time_.size()) ? time_[row] : 0;
        finding.kind = kind;
        finding.text = text;
        // An index, since growing the vector would invalidate a pointer.
        lastOfKind_[kind] = list_.size();
        list_.push_back(std::move(finding));
    }

    // Empties the list while lastOfKind_ keeps its old indices, so nothing may be added
    // afterwards.
    std::vector<TFinding> Take() { return std::move(list_); }

private:
    int slot_;
    const TValues& time_;
    std::vector<TFinding> list_;
    std::map<std::string, size_t> lastOfKind_;
};

std::string Number(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

void CheckTime(const TChannel& channel, const TValues& time, TFindings& findings) {
    const double step = channel.RowStep();
    const auto pauses = channel.Pauses();
    bool afterFault = false;
    for (size_t i = 1; i < time.size(); ++i) {
        const double t0 = time[i - 1], t1 = time[i];
        if (std::isnan(t0) || std::isnan(t1))
            continue;
        // Equal times count as a fault too.
        if (!(t1 > t0)) {
            findings.Add(static_cast<int64_t>(i), "time",
                         "time does not increase: " + Number(t1) + " s after " + Number(t0) + " s");
            afterFault = true;
            continue;
        }
        // The step out of a row whose time went back is that row's fault, already reported.
        const bool skip = afterFault;
        afterFault = false;
        // With a step of 0.1 s, 0.15 s still passes and one missing row, 0.2 s, is a gap. Without
        // a positive step there is nothing to compare with.
        if (skip || step <= 0 || t1 - t0 <= 1.5 * step)
            continue;
        // Both ends must lie within the same pause; a step reaching beyond it is still a gap.
        bool paused = false;
        for (const auto& pause : pauses)
            paused = paused || (t0 >= pause.first && t1 <= pause.second);
        if (!paused)
            findings.Add(static_cast<int64_t>(i), "gap",
                         "gap of " + Number(t1 - t0) + " s after " + Number(t0) + " s, outside any pause");
    }
}

void CheckLimits(const TColumn& column, int range, TFindings& findings) {
    // With a range of 0 every number would count as clipped.
    if (range <= 0)
        return;
    const std::string text =
        column.name + " at or beyond the sensor's range of " + std::to_string(range) + " " + column.unit;
    // NaN compares false, so missing values are passed over and end a run.
    for (size_t i = 0; i < column.values.size(); ++i)
        if (std::fabs(column.values[i]) >= range)
            findings.Add(static_cast<int64_t>(i), "clipping", text, true);
}

// Half a unit of the last stored digit.
double Rounding(const TColumn& column) {
    // Two decimals give 0.005.
    return 0.5 * std::pow(10.0, -column.decimals);
}

void CheckPower(const TChannelData& data, TFindings& findings) {
    const TColumn& torque = data.columns[1];
    const TColumn* speed = data.Find("speed");
    const TColumn* power = data.Find("power");
    if (!speed || !power)
        return;
    // Turns rpm times torque into watts.
    const double k = 2 * std::numbers::pi / 60;
    const double dm = Rounding(torque), dn = Rounding(*speed), dp = Rounding(*power);
    for (size_t i = 0; i < power->values.size(); ++i) {
        const double m = torque.values[i], n = speed->values[i], p = power->values[i];
        if (std::isnan(m) || std::isnan(n) || std::isnan(p))
            continue;
        // The largest difference that the rounding of M, n and P alone can make.
        const double allowed = k * (std::fabs(n) * dm + std::fabs(m) * dn + dm * dn) + dp;
        // For M = 10.0, n = 1000 and one, zero and one decimals, allowed is 0.10472 * (50 + 5 +
        // 0.025) + 0.05, about 5.8 W around 1047.2 W: 1050 passes, 1060 does not. The small extra
        // terms absorb floating-point error.
        if (std::fabs(p - k * n * m) > allowed * (1 + 1e-9) + 1e-12)
            findings.Add(static_cast<int64_t>(i), "physics",
                         "power " + Number(p) + " W differs from 2 pi n M / 60 = " + Number(k * n * m) +
                             " W by more than the stored digits allow");
    }
}

} // namespace

std::vector<TFinding> TQualityCheck::Channel(const TChannel& channel, const TChannelData& data) {
    TFindings findings(channel.Slot(), data.Time());
    for (const TRowFault& fault : data.faults)
        findings.Add(fault.row, "schema", "row does not fit the schema: " + fault.problem);
    CheckTime(channel, data.Time(), findings);
    const TSensorSlot& sensor = channel.Sensor();
    // Column 0 is the time, column 1 the measured base quantity.
    if (data.columns.size() > 1)
        CheckLimits(data.columns[1], sensor.maxBase, findings);
    if (const TColumn* speed = data.Find("speed"))
        CheckLimits(*speed, sensor.maxSpeed, findings);
    if (const TColumn* power = data.Find("power"))
        CheckLimits(*power, sensor.maxPower, findings);
    if (channel.IsTorque() && data.columns.size() > 1)
        CheckPower(data, findings);
    return findings.Take();
}

std::vector<TFinding> TQualityCheck::Experiment(TExperiment& experiment) {
    std::vector<TFinding> all;
    for (TChannel& channel : experiment.Channels()) {
        try {
            // Rows read before stay with the channel (others may be looking at them); rows read for the
            // check alone are let go after it.
            const std::vector<TFinding> found =
                channel.HasData() ? Channel(channel, channel.Data()) : Channel(channel, channel.TakeData());
            all.insert(all.end(), found.begin(), found.end());
        } catch (const TArchiveError& error) {
            // The row stays -1, as the finding concerns the whole file.
            TFinding finding;
            finding.slot = channel.Slot();
            finding.kind = "file";
            finding.text = error.what();
            all.push_back(finding);
        }
    }
    // Channel does not know the folder, so it is filled in here for all findings at once.
    for (TFinding& finding : all)
        finding.experiment = experiment.Info().folder;
    return all;
}

std::vector<TFinding> TQualityCheck::Archive(const std::string& root) {
    std::vector<TFinding> all;
    // An error from reading the contents is raised outside the try and reaches the caller.
    for (const TExperimentInfo& info : TArchiveSource::ReadContents(root)) {
        try {
            TExperiment experiment(root, info);
            const std::vector<TFinding> found = Experiment(experiment);
            all.insert(all.end(), found.begin(), found.end());
        } catch (const TArchiveError& error) {
            // Experiment handles its channels' read errors itself; what arrives here keeps slot 0,
            // the experiment as a whole.
            TFinding finding;
            finding.experiment = info.folder;
            finding.kind = "file";
            finding.text = error.what();
            all.push_back(finding);
        }
    }
    return all;
}
