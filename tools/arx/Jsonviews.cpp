/*
 * Converts the analysis's result structures into JSON values, one function per structure and
 * without any state between calls. An experiment nests its sensors and a range its quantities; the
 * other values are flat. The key names are what readers of the output depend on, so renaming one
 * breaks them even where the C++ member keeps its name.
 */
#include "Jsonviews.h"

#include "Archivesource.h"

#include <cmath>

using nlohmann::json;

namespace {

// NaN and infinities have no JSON form: null.
json Number(double value) {
    // Makes the null explicit in the value itself, so it is there before any text is written: 1.5
    // stays 1.5, NaN becomes null.
    return std::isfinite(value) ? json(value) : json(nullptr);
}

} // namespace

// A braced list whose elements are all pairs starting with a string becomes a JSON object; an
// element of another shape would turn the whole into an array.
json TJsonViews::Sensor(const TSensorSlot& s) {
    return {{"slot", s.slot},           {"id", s.id},
            {"model", s.model},         {"graphs", s.graphs},
            {"max_time", s.maxTime},    {"max_base", s.maxBase},
            {"max_speed", s.maxSpeed},  {"max_power", s.maxPower},
            {"averaging", s.averaging}, {"unit", s.unit},
            {"limit", s.limit}};
}

json TJsonViews::Experiment(const TExperimentInfo& info) {
    // Created as an array so that an experiment without sensors gives [] and not null.
    json sensors = json::array();
    for (const TSensorSlot& s : info.sensors)
        sensors.push_back(Sensor(s));
    // Mind the names: "folder" carries storedFolder, while the member called folder goes out as
    // "path".
    return {{"entry", info.entry},
            {"number", info.number},
            {"comment", info.comment},
            {"date", info.DateText()},
            {"time_start", info.timeStart},
            {"time_stop", info.timeStop},
            {"channels", info.channelCount},
            {"folder", info.storedFolder},
            {"path", info.folder},
            {"rate", info.rate},
            {"sensors", sensors}};
}

json TJsonViews::Event(const TChannelEvent& e) {
    // The kind goes out as its name, not as its number.
    return {
        {"number", e.number}, {"kind", TArchiveSource::KindName(e.kind)}, {"time", e.time}, {"row", e.row}};
}

json TJsonViews::Range(const TRangeStats& r) {
    json quantities = json::array();
    for (const TQuantityStats& q : r.quantities)
        quantities.push_back({{"name", q.name},
                              {"unit", q.unit},
                              {"count", q.count},
                              {"min", Number(q.min)},
                              {"min_time", Number(q.minTime)},
                              {"max", Number(q.max)},
                              {"max_time", Number(q.maxTime)},
                              {"mean", Number(q.mean)},
                              {"rms", Number(q.rms)},
                              {"std", Number(q.std)}});
    json range = {{"label", r.label},       {"from", Number(r.from)},  {"to", Number(r.to)},
                  {"paused", r.paused},     {"first_row", r.firstRow}, {"rows", r.rows},
                  {"duration", r.duration}, {"quantities", quantities}};
    // Without torque these five keys are absent, not null, so a reader has to test for their
    // presence.
    if (r.torque) {
        range["energy"] = r.energy;
        range["revolutions"] = r.revolutions;
        range["mean_power"] = r.meanPower;
        range["peak_torque"] = r.peakTorque;
        range["peak_torque_time"] = r.peakTorqueTime;
    }
    return range;
}

// Only the time passes through Number: a finding whose time is not finite shows null there and
// keeps its other fields.
json TJsonViews::Finding(const TFinding& f) {
    return {{"experiment", f.experiment},
            {"slot", f.slot},
            {"row", f.row},
            {"time", Number(f.time)},
            {"rows", f.rows},
            {"kind", f.kind},
            {"text", f.text}};
}
