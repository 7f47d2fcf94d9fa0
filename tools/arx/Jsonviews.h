// The analysis's results as JSON, for `arx ... --json`.
#pragma once

#include "Channeldata.h"
#include "Experiment.h"
#include "Qualitycheck.h"
#include "Statistics.h"

#include <nlohmann/json.hpp>

// Static functions only: each builds a new value from its argument and keeps no reference to it,
// so the source may go afterwards.
class TJsonViews {
public:
    static nlohmann::json Experiment(const TExperimentInfo& info);
    static nlohmann::json Sensor(const TSensorSlot& sensor);
    static nlohmann::json Event(const TChannelEvent& event);
    static nlohmann::json Range(const TRangeStats& stats);
    static nlohmann::json Finding(const TFinding& finding);
};
