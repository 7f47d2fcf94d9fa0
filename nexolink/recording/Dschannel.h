// TDSChannel: the recorder of one channel slot of a data saver.
//
// While recording, every 57-byte sample goes packed into the channel's long queue, and its disk writer
// thread (TZapisNaDisk) turns each queued block into rows of the data table "DataChannel<slot>.txt"; the
// host's thread touches no file until the stop. Events (start, end, pause, resume, mark) are written into
// the Event text of the sample that carries them and collected for the event list "DataSob<slot>.txt",
// which the stop writes whole.
#pragma once

#include "Tracelog.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDSaver;
class TLongQueue;
class TTableDat;
class TZapisNaDisk;

// The host's sample record.
namespace SampleRecord {
constexpr int Size = 57;
constexpr int Time = 0;
constexpr int BaseValue = 8;
constexpr int Temperature = 16;
constexpr int Speed = 24;
constexpr int Power = 32;
constexpr int EventText = 41;
constexpr int EventTextSize = 16;
} // namespace SampleRecord

// A channel's part of the contents row: 52 bytes, without gaps.
#pragma pack(push, 1)
struct TChannelSummary {
    char IDDatch[7];
    char TipDatch[11];
    int32_t KolGraf;
    int32_t MaxTime;
    int32_t MaxBase;
    int32_t MaxSpeed;
    int32_t MaxPower;
    int32_t AverFactor;
    char NBaseVal[6];
    float MaxDopustBase;
};
#pragma pack(pop)
static_assert(sizeof(TChannelSummary) == 52);

class TDSChannel {
public:
    // descriptor: the host's sensor descriptor, read again at every summary; the host keeps it alive.
    TDSChannel(TDSaver& owner, int slot, const unsigned char* descriptor, double timeRange, double baseRange,
               double speedRange, double powerRange, int averaging, float baseLimit);
    // A channel still recording is ended without an event list (the experiment never reached its stop).
    virtual ~TDSChannel();
    TDSChannel(const TDSChannel&) = delete;
    TDSChannel& operator=(const TDSChannel&) = delete;

    // 0 started; 1 already recording. Raises TArchiveError if the data table cannot be created; the
    // channel then stays not recording.
    int StartZapis(int eventNumber);
    void AddSample(const void* sample);
    void PriostZapis(int eventNumber);
    void ProdolZapis(int eventNumber);
    void UstSobOperator(int eventNumber);
    // Ends the recording: End event, the disk writer drains the queue, the event list is written, the
    // table closed. Raises TArchiveError (after everything is released) if a file could not be written.
    void StopZapis(int eventNumber);
    int Summary(TChannelSummary& out) const;

    bool Recording() const { return recording_; }
    int Slot() const { return slot_; }

    // What the disk writer and the data table read.
    TLongQueue& Queue() const { return *queue_; }
    TTableDat& Table() const { return *table_; }
    bool TraceEnabled() const { return trace_.Enabled(); }
    bool SpeedAndPower() const { return speedAndPower_; }
    bool PrecisionSwitch() const { return precisionSwitch_; }
    int BaseDecimals() const { return baseDecimals_; }
    int FineDecimals() const { return fineDecimals_; }
    char DecimalSeparator() const { return decimalSeparator_; }

private:
    void RecordEvent(int kind, int eventNumber);
    // Lets the disk writer finish and releases the writer, the table and the queue.
    void FinishWriter();
    void Trace(const char* text) const { trace_.Write("TDSChannel::StopZapis", text); }

    TDSaver& owner_;
    int slot_;
    std::string eventListPath_;
    std::string dataTablePath_;
    std::vector<std::string> eventList_;
    std::unique_ptr<TZapisNaDisk> diskWriter_;
    bool eventPending_ = false;
    int pendingKind_ = 0;
    int pendingNumber_ = 0;
    bool precisionSwitch_;
    std::unique_ptr<TTableDat> table_;
    const unsigned char* descriptor_;
    double timeRange_, baseRange_, speedRange_, powerRange_;
    int averaging_;
    float baseLimit_;
    int baseDecimals_;
    int fineDecimals_;
    bool speedAndPower_;
    std::unique_ptr<TLongQueue> queue_;
    bool recording_ = false;
    TTraceLog trace_;
    char decimalSeparator_ = '.';
};
