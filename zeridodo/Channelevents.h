// A channel's event list as the viewer uses it: each line of "DataSob<n>.txt" parsed into its kind, time,
// colour and the data-table row it falls on, with the rows that a recording pause left out taken out of
// every later event's row.
#pragma once

#include "Eventline.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// In a namespace of its own: the analysis library, linked into the viewer too, has a TChannelEvent of its
// own, and one program may not hold two classes of one name.
namespace viewer {
struct TChannelEvent {
    int Kind = 0;         // TEventKind
    int32_t RowIndex = 0; // row index of the event, corrected for recording pauses
    double Time = 0;      // seconds from the start of recording
    int32_t Colour = 0;   // blue x 65536 + green x 256 + red
    int32_t Number = 0;   // the event number written at the start of the line
    bool Named = false;   // the line names a kind (otherwise only Number is set)
};
} // namespace viewer
using viewer::TChannelEvent;

class TChannelEvents {
public:
    // The marker colour of an event kind (TEventKind).
    static int32_t KindColour(int kind);
    static constexpr int PauseKind = EventPause;
    static constexpr int ResumeKind = EventResume;

    // Parses the lines in file order. recordingRate is stored samples per second before averaging.
    // A line whose number or time cannot be read is kept unnamed and reported in Errors.
    void Parse(const QStringList& lines, int recordingRate, int averagingFactor);

    int Count() const { return static_cast<int>(FEvents.size()); }
    const TChannelEvent& Event(int k) const { return FEvents.at(static_cast<size_t>(k)); }
    // Row index of the first event; 0 without events.
    int BaseIndex() const { return FEvents.empty() ? 0 : FEvents.front().RowIndex; }
    // Problems met while parsing, one text per bad line.
    const QStringList& Errors() const { return FErrors; }

    // The data-table row (counted from the first row) for a time on the chart; -1 with fewer than two
    // events. Times before the first event give its row, after the last the last event's row, inside a
    // pause the pause's row, other times the row at the stored rate from the event before them.
    int TimeToRow(double time, int recordingRate, int averagingFactor) const;

private:
    std::vector<TChannelEvent> FEvents;
    QStringList FErrors;
};
