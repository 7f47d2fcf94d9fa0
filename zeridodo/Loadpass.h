// One loading pass over a channel's data table, without widgets: the rows offset, offset + step, ...
// read and decoded ahead on the process's workers (Passdecoder.h), each row's time and values handed to a
// target (the chart's series) in order, the rows of a recording pause as gaps, each event marked on the
// first row read at or after it (less one step's time). An enveloping pass also gives, for each plotted
// row, the smallest and largest value of the rows from it up to the next plotted row: its decoded blocks
// go to a sink on the workers (TSettings::envelopeSink), which writes the bounds in place, and the
// interface thread only marks the bounds of paused rows as gaps. The channel window drives the pass,
// turning the event loop at each progress point.
//
// The target is any type with
//     void AddPoint(int graph, double time, double value);
//     void AddGapPoint(int graph, double time, double value);
//     void AddEventMark(int graph, double time, double value, int eventNumber, int32_t colour);
// and, for an enveloping pass,
//     void EnvelopeGap(int graph, int64_t index); // the bounds of the pass's row `index` are a gap
// called directly, so that a pass over millions of rows costs no call through a table of functions.
#pragma once

#include "Channelevents.h"
#include "Datatable.h"
#include "Passdecoder.h"

#include <algorithm>
#include <cstdint>

class TLoadPass {
public:
    struct TSettings {
        int offset = 0;
        int step = 1;
        int graphs = 1;                        // graphs plotted, from the BaseValue field on
        double stepTime = 0;                   // seconds between two rows of the pass
        bool marksEvents = true;               // the first pass marks the events; later ones fill in between
        double startTime = 0;                  // the time a pass without a readable row ends on
        bool envelope = false;                 // the envelope of the skipped rows too
        TPassDecoder::TBlockSink envelopeSink; // takes the blocks of an enveloping pass on the workers
    };

    TLoadPass(const TDataTable& table, const TChannelEvents& events, const TSettings& settings)
        : FEvents(events), FSettings(settings), FRows(PassRows(table, settings)),
          FDecoder(table, DecoderSettings(table, settings, FRows)), FLastTime(settings.startTime) {
        FEvery = (table.RowCount() / std::max(settings.step, 1) + 1) / 10 + 1;
    }

    // The rows the pass reads at most.
    int64_t Rows() const { return FRows; }
    // The same, before a pass is made (its target's room is taken before its first block is decoded).
    static int64_t PassRows(const TDataTable& table, const TSettings& settings) {
        const int64_t step = std::max(settings.step, 1);
        return std::max<int64_t>(table.RowCount() - settings.offset + step - 1, 0) / step;
    }
    // Reads rows up to the next progress point (about a tenth of the pass); false once the pass has
    // read its last row.
    template <class TTarget> bool Run(TTarget& target);

    // Rows, and values of rows, that could not be read.
    int64_t Unread() const { return FUnread; }
    // The time of the last row read.
    double LastTime() const { return FLastTime; }

private:
    static TPassDecoder::TSettings DecoderSettings(const TDataTable& table, const TSettings& settings,
                                                   int64_t rows) {
        TPassDecoder::TSettings decoder;
        decoder.offset = settings.offset;
        decoder.step = std::max(settings.step, 1);
        decoder.rows = rows;
        decoder.graphs = settings.graphs;
        decoder.timeField = table.FieldIndex("Time");
        decoder.baseField = table.FieldIndex("BaseValue");
        decoder.envelope = settings.envelope;
        if (settings.envelope)
            decoder.decoded = settings.envelopeSink;
        return decoder;
    }
    template <class TTarget> void Plot(TTarget& target, const TPassDecoder::TBlock& block, int64_t k);

    const TChannelEvents& FEvents;
    const TSettings FSettings;
    const int64_t FRows;
    TPassDecoder FDecoder;
    const TPassDecoder::TBlock* FBlock = nullptr;
    int64_t FBlockFirst = -TPassDecoder::BlockRows; // the pass's index of the block's first row
    int64_t FInBlock = 0;                           // the next row of the block
    int64_t FEvery = 1;
    int64_t FIteration = 0;
    int64_t FUnread = 0;
    int FNextEvent = 0;
    bool FPaused = false;
    double FLastTime;
};

template <class TTarget> bool TLoadPass::Run(TTarget& target) {
    for (;;) {
        if (!FBlock || FInBlock >= FBlock->Rows) {
            FBlock = FDecoder.Next();
            FBlockFirst += TPassDecoder::BlockRows;
            FInBlock = 0;
            if (!FBlock)
                return false;
            continue;
        }
        const int64_t k = FInBlock++;
        if (FBlock->Status[size_t(k)] & TPassDecoder::RowRead)
            Plot(target, *FBlock, k);
        else
            ++FUnread;
        if (FIteration++ % FEvery == 0)
            return true;
    }
}

template <class TTarget> void TLoadPass::Plot(TTarget& target, const TPassDecoder::TBlock& block, int64_t k) {
    const double time = block.Times[size_t(k)];
    FLastTime = time;
    int marked = -1;
    if (FNextEvent < FEvents.Count() && FEvents.Event(FNextEvent).Time - FSettings.stepTime <= time) {
        marked = FNextEvent++;
        FPaused = FEvents.Event(marked).Kind == TChannelEvents::PauseKind;
    }
    const uint8_t status = block.Status[size_t(k)];
    for (int graph = 0; graph < FSettings.graphs; ++graph) {
        const size_t at = size_t(k * FSettings.graphs + graph);
        if constexpr (requires { target.EnvelopeGap(graph, int64_t(0)); }) {
            if (FSettings.envelope && FPaused)
                target.EnvelopeGap(graph, FBlockFirst + k);
        }
        if (!(status & (TPassDecoder::ValueRead << graph))) {
            ++FUnread;
            continue;
        }
        const double value = block.Values[at];
        if (FPaused)
            target.AddGapPoint(graph, time, value);
        else
            target.AddPoint(graph, time, value);
        if (marked >= 0 && FSettings.marksEvents)
            target.AddEventMark(graph, time, value, FEvents.Event(marked).Number,
                                FEvents.Event(marked).Colour);
    }
}
