// One recorded channel of an experiment: its sensor, its events and (read on first use) its rows.
#pragma once

#include "Channeldata.h"
#include "Tablesource.h"

#include <memory>
#include <string>
#include <vector>

class TChannel {
public:
    // Reads the channel's event list; the rows are read on first use of Data().
    TChannel(const std::string& folder, const TSensorSlot& sensor, int rate);

    const TSensorSlot& Sensor() const { return sensor_; }
    int Slot() const { return sensor_.slot; }
    const std::vector<TChannelEvent>& Events() const { return events_; }
    const std::string& DataPath() const { return dataPath_; }
    const std::string& EventPath() const { return eventPath_; }
    // Seconds between two stored rows (averaging factor / rate), 0 when the rate is unknown.
    double RowStep() const;
    // A torque sensor that records speed and power: the channel has energy and revolutions.
    bool IsTorque() const { return sensor_.QuantityKind() == 0 && sensor_.SpeedAndPower(); }
    // "torque", "force", "mass", ... by the sensor's quantity kind.
    std::string BaseName() const;

    // Every row of the data table (read once, then kept). TArchiveError naming the file when it cannot.
    // `rowsRead` is handed the rows as they are read (all at once when they are kept already).
    const TChannelData& Data(const TTableSource::TProgress& progress = {},
                             const TTableSource::TRowsRead& rowsRead = {}) const;
    // True once the rows have been read and are kept.
    bool HasData() const { return data_ != nullptr; }
    // Hands the rows over (read now unless read already); the channel reads them again when asked next.
    TChannelData TakeData(const TTableSource::TProgress& progress = {});

    // Reads the rows without keeping them: each part of them goes to `partRead` (TTableSource::Scan).
    TChannelData Scan(const TTableSource::TPartRead& partRead,
                      const TTableSource::TProgress& progress = {}) const;

    // The pauses as time intervals: from a Pause event to the Resume (or End) after it.
    std::vector<std::pair<double, double>> Pauses() const;

private:
    TSensorSlot sensor_;
    int rate_ = 0;
    std::string dataPath_;
    std::string eventPath_;
    std::vector<TChannelEvent> events_;
    mutable std::unique_ptr<TChannelData> data_;
};
