#include "Channelevents.h"

#include "Archiveerror.h"
#include "Eventline.h"
#include "Ures.h"

#include <algorithm>
#include <cmath>

namespace {

struct TKind {
    const char* Name;
    int32_t Colour; // blue x 65536 + green x 256 + red
};
constexpr TKind Kinds[TChannelEvents::KindCount] = {
    {"Start", 0x00FF00}, {"End", 0x00FF00}, {"Pause", 0x00FFFF}, {"Resume", 0xFFFF00}, {"Click", 0x0000FF}};

// The time between the first "(" and the line's last character (the closing ")"), in units of 0.0001 s.
// The recorder writes four decimals, so this is the text with its point removed; a time written otherwise
// is taken for the number it is.
bool TimeOfLine(const QString& line, int64_t& ticks, double& seconds) {
    const int open = line.indexOf(QLatin1Char('('));
    if (open < 0)
        return false;
    const QString text = line.mid(open + 1, line.size() - open - 2).trimmed();
    bool ok = false;
    seconds = text.toDouble(&ok);
    if (!ok || !std::isfinite(seconds))
        return false;
    ticks = std::llround(seconds * 10000.0);
    return true;
}

} // namespace

const char* TChannelEvents::KindName(int kind) {
    return kind >= 0 && kind < KindCount ? Kinds[kind].Name : "";
}

int32_t TChannelEvents::KindColour(int kind) {
    return kind >= 0 && kind < KindCount ? Kinds[kind].Colour : 0;
}

void TChannelEvents::Parse(const QStringList& lines, int recordingRate, int averagingFactor) {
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
            FErrors << FormatUres(TUresId::NotAnInteger, {lines[k].section(QLatin1Char('-'), 0, 0)});
            continue;
        }
        event.Number = info.number;
        if (info.kind < 0 || info.kind >= KindCount)
            continue;
        int64_t ticks = 0;
        double seconds = 0;
        if (!TimeOfLine(lines[k], ticks, seconds)) {
            // A time that cannot be read places nothing: it would move every later row.
            const int open = lines[k].indexOf(QLatin1Char('('));
            FErrors << FormatUres(TUresId::NotAnInteger,
                                  {open < 0 ? lines[k] : lines[k].mid(open + 1).chopped(1)});
            continue;
        }
        const int64_t raw = std::max<int64_t>(ticks, 0) * std::max(recordingRate, 0) / perRow;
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
        if (time < prev->Time) {
            target = prev->RowIndex;
            break;
        }
        if (prev->Time <= time && time <= cur.Time) {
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
    return static_cast<int>(target - BaseIndex());
}
