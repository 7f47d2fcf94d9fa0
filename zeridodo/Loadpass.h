// One loading pass over a channel's data table, without widgets: the rows offset, offset + step, ...
// read through the table's cursor, each row's time and values handed to a target (the chart's series),
// the rows of a recording pause as gaps, each event marked on the first row read at or after it (less one
// step's time). The channel window drives it, turning the event loop at each progress point.
//
// The target is any type with
//     void AddPoint(int graph, double time, double value);
//     void AddGapPoint(int graph, double time, double value);
//     void AddEventMark(int graph, double time, double value, int eventNumber, int32_t colour);
// called directly, so that a pass over millions of rows costs no call through a table of functions.
#pragma once

#include "Channelevents.h"
#include "Datatable.h"

#include <algorithm>
#include <cstdint>

class TLoadPass {
public:
    struct TSettings {
        int offset = 0;
        int step = 1;
        int graphs = 1;          // graphs plotted, from the BaseValue field on
        double stepTime = 0;     // seconds between two rows of the pass
        bool marksEvents = true; // the first pass marks the events; later ones fill in between
        double startTime = 0;    // the time a pass without a readable row ends on
    };

    TLoadPass(const TDataTable& table, const TChannelEvents& events, const TSettings& settings)
        : FTable(table), FEvents(events), FSettings(settings),
          FCursor(table, settings.offset, std::max(settings.step, 1)), FTime(table.FieldIndex("Time")),
          FBase(table.FieldIndex("BaseValue")), FLastTime(settings.startTime) {
        const int64_t step = std::max(settings.step, 1);
        FRows = std::max<int64_t>(table.RowCount() - settings.offset + step - 1, 0) / step;
        FEvery = (table.RowCount() / step + 1) / 10 + 1;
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
    template <class TTarget> void Plot(TTarget& target, const char* bytes, double time);

    const TDataTable& FTable;
    const TChannelEvents& FEvents;
    const TSettings FSettings;
    TDataTable::TCursor FCursor;
    const int FTime;
    const int FBase;
    int64_t FRows = 0;
    int64_t FEvery = 1;
    int64_t FIteration = 0;
    int64_t FUnread = 0;
    int FNextEvent = 0;
    bool FPaused = false;
    double FLastTime;
};

template <class TTarget> bool TLoadPass::Run(TTarget& target) {
    int64_t row = 0;
    bool intact = false;
    while (const char* bytes = FCursor.Next(row, intact)) {
        double time = 0;
        if (intact && FTable.FieldValue(bytes, FTime, time))
            Plot(target, bytes, time);
        else
            ++FUnread;
        if (FIteration++ % FEvery == 0)
            return true;
    }
    return false;
}

template <class TTarget> void TLoadPass::Plot(TTarget& target, const char* bytes, double time) {
    FLastTime = time;
    int marked = -1;
    if (FNextEvent < FEvents.Count() && FEvents.Event(FNextEvent).Time - FSettings.stepTime <= time) {
        marked = FNextEvent++;
        FPaused = FEvents.Event(marked).Kind == TChannelEvents::PauseKind;
    }
    for (int graph = 0; graph < FSettings.graphs; ++graph) {
        double value = 0;
        if (!FTable.FieldValue(bytes, FBase + graph, value)) {
            ++FUnread;
            continue;
        }
        if (FPaused)
            target.AddGapPoint(graph, time, value);
        else
            target.AddPoint(graph, time, value);
        if (marked >= 0 && FSettings.marksEvents)
            target.AddEventMark(graph, time, value, FEvents.Event(marked).Number,
                                FEvents.Event(marked).Colour);
    }
}
