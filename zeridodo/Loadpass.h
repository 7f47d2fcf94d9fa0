// One loading pass over a channel's data table, without widgets: the rows offset, offset + step, ...
// read and decoded ahead on the process's workers (Passdecoder.h), each row's time and values handed to a
// target (the chart's series) in order, the rows of a recording pause as gaps, each event marked on the
// first row read at or after it (less one step's time). An enveloping pass also hands over, with each
// plotted row, the smallest and largest value of the rows from it up to the next plotted row. The
// channel window drives it, turning the event loop at each progress point.
//
// The target is any type with
//     void AddPoint(int graph, double time, double value);
//     void AddGapPoint(int graph, double time, double value);
//     void AddEventMark(int graph, double time, double value, int eventNumber, int32_t colour);
// and, for an enveloping pass,
//     void AddEnvelope(int graph, double time, double low, double high); // NaN: a gap
// called directly, so that a pass over millions of rows costs no call through a table of functions.
#pragma once

#include "Channelevents.h"
#include "Datatable.h"
#include "Passdecoder.h"

#include <algorithm>
#include <cstdint>
#include <limits>

class TLoadPass {
public:
    struct TSettings {
        int offset = 0;
        int step = 1;
        int graphs = 1;          // graphs plotted, from the BaseValue field on
        double stepTime = 0;     // seconds between two rows of the pass
        bool marksEvents = true; // the first pass marks the events; later ones fill in between
        double startTime = 0;    // the time a pass without a readable row ends on
        bool envelope = false;   // the envelope of the skipped rows too
    };

    TLoadPass(const TDataTable& table, const TChannelEvents& events, const TSettings& settings)
        : FEvents(events), FSettings(settings), FRows(PassRows(table, settings)),
          FDecoder(table, DecoderSettings(table, settings, FRows)), FLastTime(settings.startTime) {
        FEvery = (table.RowCount() / std::max(settings.step, 1) + 1) / 10 + 1;
    }

    // The rows the pass reads at most.
    int64_t Rows() const { return FRows; }
    // Reads rows up to the next progress point (about a tenth of the pass); false once the pass has
    // read its last row.
    template <class TTarget> bool Run(TTarget& target);

    // Rows, and values of rows, that could not be read.
    int64_t Unread() const { return FUnread; }
    // The time of the last row read.
    double LastTime() const { return FLastTime; }

private:
    static int64_t PassRows(const TDataTable& table, const TSettings& settings) {
        const int64_t step = std::max(settings.step, 1);
        return std::max<int64_t>(table.RowCount() - settings.offset + step - 1, 0) / step;
    }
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
        return decoder;
    }
    template <class TTarget> void Plot(TTarget& target, const TPassDecoder::TBlock& block, int64_t k);

    const TChannelEvents& FEvents;
    const TSettings FSettings;
    const int64_t FRows;
    TPassDecoder FDecoder;
    const TPassDecoder::TBlock* FBlock = nullptr;
    int64_t FInBlock = 0; // the next row of the block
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
        if constexpr (requires { target.AddEnvelope(graph, time, 0.0, 0.0); }) {
            constexpr double gap = std::numeric_limits<double>::quiet_NaN();
            if (FSettings.envelope)
                target.AddEnvelope(graph, time, FPaused ? gap : block.Low[at],
                                   FPaused ? gap : block.High[at]);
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
