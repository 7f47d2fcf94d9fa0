/*
 * Opens a channel on first need, reads its rows once and hands both to the statistics. OpenChannel
 * fills FChannel, and Data, which calls it first, fills FData; Range and Segments dereference
 * both. A job started by StartStatistics shares the two pointers and may read the rows itself, and
 * Adopt then takes them over so that they are not read again.
 */
#include "Channelanalysis.h"

#include "Archiveerror.h"
#include "Channel.h"
#include "Msgbox.h"
#include "Statistics.h"
#include "Statisticsjob.h"
#include "Tablesource.h"
#include "Ures.h"
#include "Workprogress.h"

TChannelAnalysis::TChannelAnalysis(const QString& folder, const TSensorEntry& sensor, int slot, int rate)
    : FFolder(folder), FSensor(sensor), FSlot(slot), FRate(rate) {}

TChannelAnalysis::~TChannelAnalysis() = default;

bool TChannelAnalysis::HasData() const {
    return FData != nullptr;
}

// Empty until OpenChannel has succeeded.
QString TChannelAnalysis::BaseName() const {
    return FChannel ? QString::fromStdString(FChannel->BaseName()) : QString();
}

TSensorSlot TChannelAnalysis::SensorSlot(const TSensorEntry& sensor, int slot) {
    TSensorSlot s;
    s.slot = slot;
    s.id = sensor.IDDatch.toStdString();
    s.model = sensor.TipDatch.toStdString();
    s.graphs = sensor.KolGraf;
    s.maxTime = sensor.MaxTime;
    s.maxBase = sensor.MaxBase;
    s.maxSpeed = sensor.MaxSpeed;
    s.maxPower = sensor.MaxPower;
    // At least 1: a stored factor of 0 counts as no averaging.
    s.averaging = std::max(sensor.AverFactor, 1);
    s.unit = sensor.NBaseVal.toStdString();
    s.limit = sensor.MaxDopustBase;
    return s;
}

bool TChannelAnalysis::OpenChannel(QWidget* parent) {
    if (FChannel)
        return true;
    try {
        // If the constructor throws, FChannel stays null and the next call tries again.
        FChannel = std::make_shared<TChannel>(FFolder.toStdString(), SensorSlot(FSensor, FSlot), FRate);
        return true;
    } catch (const std::exception& error) {
        TMsgBox::Show(parent, TMsgIcon::Error, LoadUres(TUresId::ReadEventList),
                      QString::fromStdString(error.what()));
        return false;
    }
}

const TChannelData* TChannelAnalysis::Data(QWidget* parent) {
    if (!OpenChannel(parent))
        return nullptr;
    if (FData)
        return FData.get();
    const std::shared_ptr<TChannel> channel = FChannel;
    try {
        TWorkProgress progress(parent, LoadUres(TUresId::ReadingRows));
        // Read as TChannel::Data reads, and kept here, where the statistics jobs' rows are kept too.
        auto data = std::make_shared<const TChannelData>(TTableSource::Read(
            channel->DataPath(), channel->BaseName(), channel->Sensor().unit, progress.Callback()));
        // Set only after a complete read, so a cancelled or failed one leaves no partial rows and
        // a later call starts afresh.
        FData = std::move(data);
        // The pointer is borrowed: FData owns the rows.
        return FData.get();
    } catch (const TWorkCancelled&) {
        // Cancelling is the user's own choice, so no box follows.
        return nullptr;
    } catch (const std::exception& error) {
        TMsgBox::Show(parent, TMsgIcon::Error, LoadUres(TUresId::OpenFile),
                      QString::fromStdString(error.what()));
        return nullptr;
    }
}

TRangeStats TChannelAnalysis::Range(double from, double to) const {
    // Neither pointer is tested here; a call before Data has succeeded would dereference null.
    return TStatistics::Range(*FChannel, *FData, from, to);
}

std::vector<TRangeStats> TChannelAnalysis::Segments() const {
    return TStatistics::Segments(*FChannel, *FData);
}

std::unique_ptr<TStatisticsJob>
TChannelAnalysis::StartStatistics(double from, double to, bool segments,
                                  std::function<void(int64_t, int64_t)> progress,
                                  std::function<void()> finished) const {
    // FData may still be null here, which leaves the reading to the job.
    return std::make_unique<TStatisticsJob>(
        FChannel, FData, from, to, segments,
        TStatisticsJob::TNotify{std::move(progress), std::move(finished)});
}

void TChannelAnalysis::Adopt(const TStatisticsJob& job) {
    // Rows already held are never replaced, so pointers that Data gave out stay valid. A job that
    // was cancelled, failed or kept no rows changes nothing.
    if (!FData && job.Data() && !job.Cancelled() && job.Error().empty())
        FData = job.Data();
}
