#include "Dschannel.h"

#include "Archiveerror.h"
#include "Archivenames.h"
#include "Dsaver.h"
#include "Eventline.h"
#include "Longqueue.h"
#include "Numberformat.h"
#include "Regional.h"
#include "Tabledat.h"
#include "Zapisnadisk.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace {

// What the channel fixed at its start, for every row of its table.
TTableDat::TSettings TableSettings(const TDSChannel& channel) {
    TTableDat::TSettings settings;
    settings.slot = channel.Slot();
    settings.speedAndPower = channel.SpeedAndPower();
    settings.separator = channel.DecimalSeparator();
    settings.baseDecimals = channel.BaseDecimals();
    settings.speedDecimals = channel.PrecisionSwitch() ? channel.FineDecimals() : channel.BaseDecimals();
    settings.powerDecimals = channel.PrecisionSwitch() ? 1 : 0;
    return settings;
}

constexpr int QueueCapacity = 4092;
constexpr int WriterWaitMs = 1000;

// Model codes by model index; an index the tables do not name gets the placeholder of index 0.
const char* const ModelsWithSpeed[5] = {"XXXX", "TV35", "TV3K", "TV7P", "TV7 "};
const char* const ModelsWithout[5] = {"YYY", "RJ1", "RJ2", "RJ3", "RJ4"};
// Units by quantity kind; kinds 8 to 15 are not defined and count as "other".
const char* const Units[8] = {"Nm ", "N  ", "g  ", "Pa ", "m  ", "...", "m/s", "..."};

// Toward zero, kept inside 32 bits (a range beyond them is clamped, NaN gives 0).
int32_t Truncated(double value) {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483647.0)
        return INT32_MAX;
    if (value <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

void CopyText(char* out, size_t size, const char* text) {
    std::strncpy(out, text, size - 1);
    out[size - 1] = 0;
}

} // namespace

TDSChannel::TDSChannel(TDSaver& owner, int slot, const unsigned char* descriptor, double timeRange,
                       double baseRange, double speedRange, double powerRange, int averaging, float baseLimit)
    : owner_(owner), slot_(slot), precisionSwitch_(owner.PrecisionSwitch()), descriptor_(descriptor),
      timeRange_(timeRange), baseRange_(baseRange), speedRange_(speedRange), powerRange_(powerRange),
      averaging_(averaging), baseLimit_(baseLimit), trace_(owner.TraceEnabled()) {
    const int precisionClass = TNumberFormat::PrecisionClass(descriptor[1] >> 4);
    baseDecimals_ = TNumberFormat::BaseDecimals(precisionClass);
    fineDecimals_ = TNumberFormat::FineDecimals(precisionClass);
    speedAndPower_ = (descriptor[5] | (descriptor[6] << 8)) != 0;
}

TDSChannel::~TDSChannel() {
    if (recording_)
        FinishWriter();
}

int TDSChannel::StartZapis(int eventNumber) {
    if (recording_)
        return 1;
    const std::string& folder = owner_.ExperimentFolder();
    eventListPath_ = TArchiveNames::Join(folder, TArchiveNames::EventListFile(slot_));
    dataTablePath_ = TArchiveNames::Join(folder, TArchiveNames::DataTableFile(slot_));
    eventPending_ = false;
    eventList_.clear();
    decimalSeparator_ = RegionalDecimalSeparator();
    queue_ = std::make_unique<TLongQueue>(QueueCapacity);
    try {
        table_ = std::make_unique<TTableDat>(TableSettings(*this), dataTablePath_);
        diskWriter_ = std::make_unique<TZapisNaDisk>(*this);
    } catch (...) {
        // No table, or no thread to fill it: the channel stays as it was, not recording.
        table_.reset();
        queue_->Close();
        queue_.reset();
        throw;
    }
    pendingKind_ = EventStart;
    pendingNumber_ = eventNumber;
    eventPending_ = true;
    recording_ = true;
    return 0;
}

void TDSChannel::AddSample(const void* sample) {
    if (!recording_)
        return;
    // A sample lost for lack of memory is not reported: the host's thread must not stall.
    queue_->AddWithBlocking(sample, SampleRecord::Size);
    if (eventPending_) {
        eventPending_ = false;
        RecordEvent(pendingKind_, pendingNumber_);
    }
}

void TDSChannel::PriostZapis(int eventNumber) {
    if (recording_)
        RecordEvent(EventPause, eventNumber);
}

void TDSChannel::ProdolZapis(int eventNumber) {
    if (!recording_)
        return;
    pendingKind_ = EventResume;
    pendingNumber_ = eventNumber;
    eventPending_ = true;
}

void TDSChannel::UstSobOperator(int eventNumber) {
    if (recording_)
        RecordEvent(EventClick, eventNumber);
}

void TDSChannel::RecordEvent(int kind, int eventNumber) {
    // The text lands in the newest sample, still in the queue's pending block where the disk writer
    // cannot see it yet; a text of 16 characters fills the field without its NUL.
    char text[SampleRecord::EventTextSize] = {};
    std::string tableText = TEventLine::TableText(kind, eventNumber);
    std::memcpy(text, tableText.data(), tableText.size());
    unsigned char newest[SampleRecord::Size];
    queue_->UpdateLastElement(SampleRecord::EventText, text, sizeof text, newest, sizeof newest);
    double time;
    std::memcpy(&time, newest + SampleRecord::Time, sizeof time);
    eventList_.push_back(TEventLine::Line(kind, eventNumber, time));
}

void TDSChannel::StopZapis(int eventNumber) {
    Trace("Вход");
    if (recording_) {
        RecordEvent(EventEnd, eventNumber);
        Trace("DeferredCompletion");
        queue_->DeferredCompletion();
        Trace("Ожидание завершения потока ZapisNaDisk");
        if (diskWriter_->WaitFor(WriterWaitMs)) {
            Trace("Поток ZapisNaDisk успешно завершился");
        } else {
            Trace("Поток ZapisNaDisk не завершился за 1000");
            // The writer still holds the queue and the table: both stay until it has written the rest.
            diskWriter_->WaitFor(-1);
        }
        diskWriter_.reset();
        std::string problem;
        try {
            TEventLine::WriteList(eventListPath_, eventList_);
        } catch (const TArchiveError& error) {
            problem = error.what();
        }
        try {
            table_->Close();
        } catch (const TArchiveError& error) {
            if (problem.empty())
                problem = error.what();
        }
        table_.reset();
        queue_->Close();
        queue_.reset();
        eventList_.clear();
        eventPending_ = false;
        recording_ = false;
        if (!problem.empty()) {
            Trace("Выход");
            throw std::runtime_error(problem);
        }
    }
    Trace("Выход");
}

void TDSChannel::FinishWriter() {
    queue_->DeferredCompletion();
    diskWriter_->WaitFor(-1);
    diskWriter_.reset();
    try {
        table_->Close();
    } catch (const TArchiveError&) {
        // Destruction cannot report; the rows written before stay in the file.
    }
    table_.reset();
    queue_->Close();
    queue_.reset();
    eventList_.clear();
    recording_ = false;
}

int TDSChannel::Summary(TChannelSummary& out) const {
    std::memset(&out, 0, sizeof out);
    std::snprintf(out.IDDatch, sizeof out.IDDatch, "%.02x%.02x%.02x", descriptor_[0], descriptor_[1],
                  descriptor_[2]);
    const int model = descriptor_[0] & 0x0F;
    const char* const* models = speedAndPower_ ? ModelsWithSpeed : ModelsWithout;
    CopyText(out.TipDatch, sizeof out.TipDatch, models[model <= 4 ? model : 0]);
    out.KolGraf = speedAndPower_ ? 3 : 1;
    out.MaxTime = Truncated(timeRange_);
    out.MaxBase = Truncated(baseRange_);
    out.MaxSpeed = Truncated(speedRange_);
    out.MaxPower = Truncated(powerRange_);
    out.AverFactor = averaging_;
    const int kind = descriptor_[0] >> 4;
    CopyText(out.NBaseVal, sizeof out.NBaseVal, Units[kind <= 7 ? kind : 7]);
    out.MaxDopustBase = baseLimit_;
    return 0;
}
