// The data-quality check of an experiment's channels.
//
// Findings, each with its channel, row and time: rows that do not fit the schema, time that does not
// increase, gaps between rows longer than 1.5 row steps other than the recorded pauses, values at or beyond
// the sensor's ranges from the contents row (MaxBase, MaxSpeed, MaxPower: the sensor clips there), and on
// torque channels power that differs from 2 pi n M / 60 by more than the rounding of the stored digits
// allows. Runs of consecutive rows with the same finding are reported once, with their row count. A file
// that cannot be read is a finding of its own.
#pragma once

#include "Channel.h"
#include "Channeldata.h"
#include "Experiment.h"

#include <cstdint>
#include <string>
#include <vector>

struct TFinding {
    std::string experiment; // the experiment folder
    int slot = 0;           // 0 for the experiment as a whole
    int64_t row = -1;       // -1 when the finding is about a whole file
    double time = 0;
    int64_t rows = 1; // consecutive rows with the same finding
    std::string kind; // "schema", "time", "gap", "clipping", "physics", "file"
    std::string text;
};

class TQualityCheck {
public:
    static std::vector<TFinding> Experiment(TExperiment& experiment);
    // Every experiment of the archive; one that cannot be opened is a "file" finding.
    static std::vector<TFinding> Archive(const std::string& root);
    static std::vector<TFinding> Channel(const TChannel& channel, const TChannelData& data);
};
