#include "Tablezag.h"

#include "Archiveerror.h"
#include "Archivelayout.h"
#include "Archivenames.h"
#include "Folders.h"

#include <charconv>
#include <cstring>

namespace {

std::string_view Text(const char* field, size_t size) {
    return std::string_view(field, strnlen(field, size));
}

// The float widened to double through its decimal text of 15 significant digits, so that 0.1f is stored as
// 0.100000001490116 rather than 0.100000001490116119384765625.
double Widened(float value) {
    char text[64];
    auto written =
        std::to_chars(text, text + sizeof text, static_cast<double>(value), std::chars_format::general, 15);
    double widened = 0;
    std::from_chars(text, written.ptr, widened);
    return widened;
}

} // namespace

TTableZag::TTableZag(const std::string& path, const TDbfDate& today) : path_(path) {
    if (!FileExists(path))
        TDbfWriter::Create(path, TArchiveLayout::ContentsFields(), today);
    table_ = std::make_unique<TDbfWriter>(path);
}

int TTableZag::Field(const char* name) const {
    int field = table_->FieldIndex(name);
    if (field < 0)
        throw TArchiveError(path_, std::string("the table has no field ") + name);
    return field;
}

void TTableZag::WriteHeader(const TExperimentHeader& header, const TDbfDate& today) {
    TDbfWriter& table = *table_;
    table.Append();
    table.SetInteger(Field("NumberExp"), header.NumberExp);
    table.SetText(Field("CommentExp"), header.CommentExp);
    table.SetDate(Field("DateStart"), header.DateStart);
    table.SetText(Field("TimeStart"), TArchiveNames::TimeOfDayText(header.TimeStart[0], header.TimeStart[1],
                                                                   header.TimeStart[2]));
    table.SetText(Field("TimeStop"),
                  TArchiveNames::TimeOfDayText(header.TimeStop[0], header.TimeStop[1], header.TimeStop[2]));
    table.SetInteger(Field("KolDatch"), header.KolDatch);
    const int first = Field("IDDatch1");
    for (int slot = 0; slot < TArchiveLayout::SlotCount; ++slot) {
        const TChannelSummary& summary = header.slots[slot];
        const int base = first + TArchiveLayout::SlotFieldCount * slot;
        table.SetText(base, Text(summary.IDDatch, sizeof summary.IDDatch));
        table.SetText(base + 1, Text(summary.TipDatch, sizeof summary.TipDatch));
        const int32_t numbers[6] = {summary.KolGraf,  summary.MaxTime,  summary.MaxBase,
                                    summary.MaxSpeed, summary.MaxPower, summary.AverFactor};
        for (int i = 0; i < 6; ++i)
            table.SetInteger(base + 2 + i, numbers[i]);
        table.SetText(base + 8, Text(summary.NBaseVal, sizeof summary.NBaseVal));
        table.SetDouble(base + 9, Widened(summary.MaxDopustBase));
    }
    table.SetText(Field("ImDirData"), header.ImDirData);
    table.SetText(Field("SkorostZap"), header.SkorostZap);
    table.Post(today);
}

void TTableZag::Close() {
    table_->Close();
}
