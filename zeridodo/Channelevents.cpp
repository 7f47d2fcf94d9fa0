/*
 * Parse turns the lines of an event list into events with data-table rows, and TimeToRow uses
 * those events to find the row of any time between them. Both compute with times in
 * ten-thousandths of a second and need the same recording rate and averaging factor, or their rows
 * disagree. Parse replaces the events and errors of an earlier call.
 */
#include "Channelevents.h"

#include "Archiveerror.h"
#include "Numberformat.h"
#include "Ures.h"

#include <algorithm>
#include <cmath>

namespace {

// Blue x 65536 + green x 256 + red, by TEventKind.
constexpr int32_t KindColours[TEventLine::KindCount] = {0x00FF00, 0x00FF00, 0x00FFFF, 0xFFFF00, 0x0000FF};

// The recorder writes the time with four decimals, which the archive's reader takes exactly; a time
// written otherwise is taken for the number it is.
bool TimeOf(const TEventInfo& info, int64_t& ticks, double& seconds) {
    // The exact ticks are preferred, which avoids rounding a double.
    if (info.hasTime) {
        ticks = info.timeTicks;
        seconds = info.time;
        return true;
    }
    if (!TNumberFormat::Parse(info.timeText, seconds) || !std::isfinite(seconds))
        return false;
    // 12.34567 s becomes 123457 ticks. NaN and infinity were refused above, as llround has no
    // meaningful result for them.
    ticks = std::llround(seconds * 10000.0);
    return true;
}

} // namespace

int32_t TChannelEvents::KindColour(int kind) {
    // A kind outside the table gives 0 instead of reading past its end.
    return kind >= 0 && kind < TEventLine::KindCount ? KindColours[kind] : 0;
}

void TChannelEvents::Parse(const QStringList& lines, int recordingRate, int averagingFactor) {
    // One event per line, bad ones included, so Event(k) belongs to lines[k].
    FEvents.assign(static_cast<size_t>(lines.size()), TChannelEvent{});
    FErrors.clear();
    const int64_t perRow = int64_t(std::max(averagingFactor, 1)) * 10000;
    int64_t pauseRow = 0; // raw index of the last Pause
    int64_t shift = 0;    // rows the pauses so far left out
    for (int k = 0; k < lines.size(); ++k) {
        TChannelEvent& event = FEvents[static_cast<size_t>(k)];
        TEventInfo info;
        try {
            info = TEventLine::Parse(lines[k].toStdString());
        } catch (const TArchiveError&) {
            // Reports the text before the first '-', where the number is expected.
            FErrors << FormatUres(TUresId::NotAnInteger, {lines[k].section(QLatin1Char('-'), 0, 0)});
            continue;
        }
        event.Number = info.number;
        // No error: the line keeps its number and stays unnamed.
        if (info.kind < 0 || info.kind >= TEventLine::KindCount)
            continue;
        int64_t ticks = 0;
        double seconds = 0;
        if (!TimeOf(info, ticks, seconds)) {
            // A time that cannot be read places nothing: it would move every later row.
            const int open = lines[k].indexOf(QLatin1Char('('));
            // For a line ending in "(12x)" the message shows 12x; without a parenthesis it shows
            // the whole line.
            FErrors << FormatUres(TUresId::NotAnInteger,
                                  {open < 0 ? lines[k] : lines[k].mid(open + 1).chopped(1)});
            continue;
        }
        // Multiplied before dividing, to stay in whole numbers: 2.5 s at rate 100 and averaging 10
        // is 25000 * 100 / 100000 = row 25. A negative time counts as 0.
        const int64_t raw = std::max<int64_t>(ticks, 0) * std::max(recordingRate, 0) / perRow;
        // With a Pause at raw row 100 and its Resume at 150, the shift grows by 49, so the Resume
        // lands on row 101, right after the Pause.
        if (info.kind == PauseKind)
            pauseRow = raw;
        else if (info.kind == ResumeKind)
            shift += raw - pauseRow - 1;
        event.Named = true;
        event.Kind = info.kind;
        event.RowIndex = static_cast<int32_t>(raw - shift);
        event.Time = seconds;
        event.Colour = KindColour(info.kind);
    }
}

int TChannelEvents::TimeToRow(double time, int recordingRate, int averagingFactor) const {
    if (FEvents.size() < 2 || recordingRate <= 0)
        return -1;
    // Seconds per stored row, times 10000.
    const double rate = std::max(averagingFactor, 1) * 10000.0 / recordingRate;
    const TChannelEvent* prev = &FEvents[0];
    int64_t target = prev->RowIndex;
    for (size_t k = 1; k < FEvents.size(); ++k) {
        const TChannelEvent& cur = FEvents[k];
        // Holds only for a time before the first event, since later intervals are reached in
        // order.
        if (time < prev->Time) {
            target = prev->RowIndex;
            break;
        }
        if (prev->Time <= time && time <= cur.Time) {
            // No rows were stored during a pause. Elsewhere, 2.5 s after the event at rate 100 and
            // averaging 10, the step is 25000 / 1000 = 25 rows.
            target = prev->Kind == PauseKind
                         ? prev->RowIndex
                         : prev->RowIndex + static_cast<int64_t>((time - prev->Time) * 10000.0 / rate);
            break;
        }
        if (k == FEvents.size() - 1 && time > cur.Time) {
            target = cur.RowIndex;
            break;
        }
        prev = &cur;
    }
    // Event rows count from the start of recording, the result from the first event: row 30 with a
    // first event on row 5 gives 25.
    return static_cast<int>(target - BaseIndex());
}
