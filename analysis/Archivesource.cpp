/*
 * Turns the contents table and a channel's event list into the plain structs the analysis works
 * on. ReadContents opens the table, skips deleted records and lets ReadRow build one row, which
 * calls ReadSlot for each sensor slot; texts pass through one Windows-1251 to UTF-8 conversion on
 * the way. ReadEvents walks an event list once, in file order, and carries the pause correction
 * from line to line. No state outlives a call, so each call reads its file again.
 */
#include "Archivesource.h"

#include "Archivenames.h"
#include "Cp1251.h"
#include "Dbfreader.h"
#include "Eventline.h"

#include <charconv>

namespace {

std::string Text(const TDbfReader& table, int record, const std::string& field) {
    return TCp1251::ToUtf8(table.AsText(record, table.RequireField(field)));
}

int Integer(const TDbfReader& table, int record, const std::string& field) {
    return table.AsInteger(record, table.RequireField(field));
}

// The table keeps the slots side by side in one record, so a field name is a stem plus the slot
// number: slot 2 reads "IDDatch2", "KolGraf2" and so on.
TSensorSlot ReadSlot(const TDbfReader& table, int record, int slot) {
    const std::string n = std::to_string(slot);
    TSensorSlot sensor;
    sensor.slot = slot;
    sensor.id = Text(table, record, "IDDatch" + n);
    sensor.model = Text(table, record, "TipDatch" + n);
    sensor.graphs = Integer(table, record, "KolGraf" + n);
    sensor.maxTime = Integer(table, record, "MaxTime" + n);
    sensor.maxBase = Integer(table, record, "MaxBase" + n);
    sensor.maxSpeed = Integer(table, record, "MaxSpeed" + n);
    sensor.maxPower = Integer(table, record, "MaxPower" + n);
    // The factor multiplies the time between stored rows, so a stored 0 would make that step 0;
    // anything below 1 counts as 1, one row per sample.
    sensor.averaging = std::max(1, Integer(table, record, "AverFactor" + n));
    sensor.unit = Text(table, record, "NBaseVal" + n);
    sensor.limit = table.AsDouble(record, table.RequireField("MaxDopustBase" + n));
    return sensor;
}

TExperimentInfo ReadRow(const TDbfReader& table, int record, const std::string& root) {
    TExperimentInfo info;
    // Counted from the physical record, before deleted ones are skipped, so numbers keep their
    // gaps: with the second of three records deleted, the entries are 1 and 3.
    info.entry = record + 1;
    info.number = Integer(table, record, "NumberExp");
    info.comment = Text(table, record, "CommentExp");
    const TDbfDate date = table.AsDate(record, table.RequireField("DateStart"));
    info.year = date.year;
    info.month = date.month;
    info.day = date.day;
    info.timeStart = Text(table, record, "TimeStart");
    info.timeStop = Text(table, record, "TimeStop");
    info.channelCount = Integer(table, record, "KolDatch");
    info.storedFolder = Text(table, record, "ImDirData");
    info.folder = TArchiveNames::FromStored(root, info.storedFolder);
    info.rateText = Text(table, record, "SkorostZap");
    int rate = 0;
    // from_chars skips no blanks and stops at the first character that is not a digit: "100 Hz"
    // gives 100, while " 100", an empty text or a number too large for int gives 0, the unknown
    // rate.
    auto result = std::from_chars(info.rateText.data(), info.rateText.data() + info.rateText.size(), rate);
    info.rate = result.ec == std::errc() ? rate : 0;
    // Slots without graphs are dropped, so an index into sensors is not a slot number; use the
    // slot field to find one.
    for (int slot = 1; slot <= 4; ++slot) {
        TSensorSlot sensor = ReadSlot(table, record, slot);
        if (sensor.graphs > 0)
            info.sensors.push_back(sensor);
    }
    return info;
}

} // namespace

std::string TArchiveSource::ContentsPath(const std::string& root) {
    return TArchiveNames::Join(root, TArchiveNames::ContentsFile);
}

std::vector<TExperimentInfo> TArchiveSource::ReadContents(const std::string& root) {
    TDbfReader table(ContentsPath(root));
    std::vector<TExperimentInfo> rows;
    for (int record = 0; record < table.RecordCount(); ++record)
        if (!table.IsDeleted(record))
            rows.push_back(ReadRow(table, record, root));
    return rows;
}

// Works in stored rows. At rate 100 and averaging 10 there are 10 rows a second: after a start at
// 0, a Pause at 50000 ticks is raw row 50 and a Resume at 80000 is raw row 80. The shift grows by
// 80 - 50 - 1 = 29, so the Resume lands on row 51, right after the pause's row.
std::vector<TChannelEvent> TArchiveSource::ReadEvents(const std::string& path, int rate, int averaging) {
    const std::vector<std::string> lines = TEventLine::ReadList(path);
    std::vector<TChannelEvent> events;
    int64_t pauseRow = 0; // raw row of the last pause
    int64_t shift = 0;    // rows that the pauses so far did not store
    int64_t base = 0;     // corrected row of the first event: the table's first row
    for (size_t i = 0; i < lines.size(); ++i) {
        const TEventInfo info = TEventLine::Parse(lines[i], path + ", line " + std::to_string(i + 1));
        TChannelEvent event;
        event.number = info.number;
        event.kind = info.kind;
        event.time = info.time;
        event.text = lines[i];
        // The cast makes the divisor a 64-bit product, so a large averaging factor cannot overflow
        // int. The division drops the fraction, giving the row that was being filled at that time.
        const int64_t raw =
            rate > 0 ? info.timeTicks * rate / (static_cast<int64_t>(std::max(1, averaging)) * 10000) : 0;
        // The shift must grow before the row is taken below, because the Resume itself already
        // belongs to the closed-up rows.
        if (info.kind == EventPause)
            pauseRow = raw;
        else if (info.kind == EventResume)
            shift += raw - pauseRow - 1;
        // Whatever its time, the first event gets row 0, and the later rows count from there.
        if (i == 0)
            base = raw - shift;
        event.row = raw - shift - base;
        events.push_back(event);
    }
    return events;
}

std::string TArchiveSource::DataTablePath(const std::string& folder, int slot) {
    return TArchiveNames::Join(folder, TArchiveNames::DataTableFile(slot));
}

std::string TArchiveSource::EventListPath(const std::string& folder, int slot) {
    return TArchiveNames::Join(folder, TArchiveNames::EventListFile(slot));
}

std::string TArchiveSource::KindName(int kind) {
    return TEventLine::KindName(kind);
}
