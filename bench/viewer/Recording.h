// Records a test experiment through the library's data saver, as the acquisition program does: slot 1 a
// torque sensor (time, torque, speed, power), slot 2 a force sensor (one value), with operator marks and
// one pause.
#pragma once

#include <cstdint>
#include <string>

struct TRecordingPlan {
    std::string Root;     // archive root; must exist
    int Rate = 5000;      // samples per second
    int64_t Rows = 10000; // samples per channel, pause excluded
    bool ForceChannel = true;
    bool Spikes = false; // short spikes on the torque, on rows a skipping pass does not plot
};

// Records the experiment and appends its row to the archive's contents table; false if the data saver
// could not be created.
bool RecordExperiment(const TRecordingPlan& plan);
