#include "Channelanalysis.h"

#include "Archiveerror.h"
#include "Channel.h"
#include "Msgbox.h"
#include "Statistics.h"
#include "Ures.h"
#include "Workprogress.h"

TChannelAnalysis::TChannelAnalysis(const QString& folder, const TSensorEntry& sensor, int slot, int rate)
    : FFolder(folder), FSensor(sensor), FSlot(slot), FRate(rate) {}

bool TChannelAnalysis::HasData() const {
    return FChannel && FChannel->HasData();
}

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
    s.averaging = std::max(sensor.AverFactor, 1);
    s.unit = sensor.NBaseVal.toStdString();
    s.limit = sensor.MaxDopustBase;
    return s;
}

bool TChannelAnalysis::OpenChannel(QWidget* parent) {
    if (FChannel)
        return true;
    try {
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
    const std::shared_ptr<TChannel> channel = FChannel;
    if (channel->HasData())
        return &channel->Data();
    try {
        TWorkProgress progress(parent, LoadUres(TUresId::ReadingRows));
        return &channel->Data(progress.Callback());
    } catch (const TWorkCancelled&) {
        return nullptr;
    } catch (const std::exception& error) {
        TMsgBox::Show(parent, TMsgIcon::Error, LoadUres(TUresId::OpenFile),
                      QString::fromStdString(error.what()));
        return nullptr;
    }
}

TRangeStats TChannelAnalysis::Range(double from, double to) const {
    return TStatistics::Range(*FChannel, FChannel->Data(), from, to);
}

std::vector<TRangeStats> TChannelAnalysis::Segments() const {
    return TStatistics::Segments(*FChannel, FChannel->Data());
}
