// An experiment's channels as one HDF5 file: the contents row's fields as attributes of the root (under
// their names in the contents table), one group "channel<slot>" per channel with one dataset of doubles per
// quantity ("time", "torque", "speed", "power", "temperature", ...; attribute "units") and the events as a
// compound dataset "events" (number, kind, time, row). Written whole or not at all.
#pragma once

#include "Channel.h"
#include "Experiment.h"

#include <string>
#include <vector>

class THdf5Export {
public:
    // The rows with from <= time <= to of each channel. TArchiveError naming the data table that cannot be
    // read or `path` when it cannot be written.
    static void Write(const TExperiment& experiment, const std::vector<TChannel*>& channels, double from,
                      double to, const std::string& path);
};
