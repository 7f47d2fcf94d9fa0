/*
 * Joins one sensor slot to its two files and serves their contents. The constructor reads the
 * event list at once; the rows wait until Data or TakeData asks for them, or stream past through
 * Scan, which keeps nothing. RowStep, BaseName and Pauses are worked out from the sensor, rate and
 * events on each call.
 */
#include "Channel.h"

#include "Archivesource.h"
#include "Eventline.h"

namespace {

// Indexed by the quantity kind, so the order is fixed; the last entry also serves kinds outside
// the table.
const char* const QuantityNames[] = {"torque",       "force", "mass",  "pressure",
                                     "displacement", "angle", "speed", "other"};

} // namespace

TChannel::TChannel(const std::string& folder, const TSensorSlot& sensor, int rate)
    : sensor_(sensor), rate_(rate), dataPath_(TArchiveSource::DataTablePath(folder, sensor.slot)),
      eventPath_(TArchiveSource::EventListPath(folder, sensor.slot)) {
    events_ = TArchiveSource::ReadEvents(eventPath_, rate_, sensor_.averaging);
}

// The cast keeps the fraction: averaging 10 at rate 100 gives 0.1 s, where integer division would
// give 0.
double TChannel::RowStep() const {
    return rate_ > 0 ? static_cast<double>(sensor_.averaging) / rate_ : 0;
}

std::string TChannel::BaseName() const {
    const int kind = sensor_.QuantityKind();
    // A speed sensor's base value is not the speed column of a torque sensor; keep the names apart.
    if (kind == 6)
        return "base speed";
    // An identifier may start with 8 or 9, which QuantityKind returns unchanged; the range test
    // sends both to "other".
    return QuantityNames[kind >= 0 && kind < 8 ? kind : 7];
}

// Fills the cache although const, and without a lock, so the first call on a channel must not
// overlap another. If the read throws, data_ stays empty and the next call tries again. The
// reference holds until TakeData.
const TChannelData& TChannel::Data(const TTableSource::TProgress& progress,
                                   const TTableSource::TRowsRead& rowsRead) const {
    if (data_) {
        if (rowsRead)
            rowsRead(*data_, data_->rowCount);
        return *data_;
    }
    data_ = std::make_unique<TChannelData>(
        TTableSource::Read(dataPath_, BaseName(), sensor_.unit, progress, rowsRead));
    return *data_;
}

TChannelData TChannel::Scan(const TTableSource::TPartRead& partRead,
                            const TTableSource::TProgress& progress) const {
    return TTableSource::Scan(dataPath_, BaseName(), sensor_.unit, partRead, progress);
}

TChannelData TChannel::TakeData(const TTableSource::TProgress& progress) {
    Data(progress);
    TChannelData data = std::move(*data_);
    // Without the reset, HasData would stay true and Data would hand out the emptied columns.
    data_.reset();
    return data;
}

std::vector<std::pair<double, double>> TChannel::Pauses() const {
    std::vector<std::pair<double, double>> pauses;
    for (size_t i = 0; i < events_.size(); ++i) {
        if (events_[i].kind != EventPause)
            continue;
        // A mark during the pause lands on the pause's own row; the pause lasts until the recording goes on.
        double end = events_[i].time;
        for (size_t k = i + 1; k < events_.size(); ++k)
            if (events_[k].kind == EventResume || events_[k].kind == EventEnd) {
                end = events_[k].time;
                break;
            }
        pauses.push_back({events_[i].time, end});
    }
    return pauses;
}
