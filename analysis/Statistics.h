// Statistics of a channel over a time range and per segment between consecutive events.
//
// A range holds the rows whose time t satisfies from <= t <= to, so the row that carries an event belongs to
// the segments on both sides of it. Integrals use the trapezoidal rule over consecutive rows of the range
// and leave out every step inside a recorded pause (from the Pause row to the Resume row), so nothing is
// integrated across a pause; the duration is the recorded time, the sum of the steps integrated.
#pragma once

#include "Channel.h"
#include "Channeldata.h"

#include <cstdint>
#include <string>
#include <vector>

struct TQuantityStats {
    std::string name;
    std::string unit;
    int64_t count = 0; // rows with a number in this column
    double min = 0, minTime = 0;
    double max = 0, maxTime = 0;
    double mean = 0, rms = 0, std = 0; // std: the population standard deviation
};

struct TRangeStats {
    std::string label; // "range", or the events that bound the segment: "1-Start .. 2-Click"
    double from = 0, to = 0;
    bool paused = false;  // a segment from a Pause to its Resume: no rows, its duration the pause's length
    int64_t firstRow = 0; // the range's first row (when rows > 0)
    int64_t rows = 0;
    double duration = 0;                       // seconds recorded
    std::vector<TQuantityStats> quantities;    // every column but time
    bool torque = false;                       // the four values below hold
    double energy = 0;                         // J, the integral of power over time
    double revolutions = 0;                    // the integral of speed (rpm) over time / 60
    double meanPower = 0;                      // W, energy / duration
    double peakTorque = 0, peakTorqueTime = 0; // the torque of largest magnitude, sign kept
};

// A range's figures and the segments' of one channel.
struct TRangeAndSegments {
    TRangeStats range;
    std::vector<TRangeStats> segments;
};

class TStatistics {
public:
    static TRangeStats Range(const TChannel& channel, const TChannelData& data, double from, double to);
    // One entry per pair of consecutive events; the whole table when there are fewer than two events.
    static std::vector<TRangeStats> Segments(const TChannel& channel, const TChannelData& data);
    // The same figures of the channel's rows: from the rows it keeps, or else computed while a pass reads
    // them, keeping none (the channel does not keep them either).
    static TRangeStats Range(const TChannel& channel, double from, double to,
                             const TTableSource::TProgress& progress = {});
    static std::vector<TRangeStats> Segments(const TChannel& channel,
                                             const TTableSource::TProgress& progress = {});
    // Range(channel, from, to) and Segments(channel) together, the same figures; when the channel does not
    // keep its rows, every figure is computed in one pass over them.
    static TRangeAndSegments RangeAndSegments(const TChannel& channel, double from, double to,
                                              const TTableSource::TProgress& progress = {});
};
