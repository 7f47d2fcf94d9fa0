#include "Tablezag.h"

#include "Archiveerror.h"
#include "Archivelayout.h"
#include "Archivenames.h"
#include "Dbfreader.h"
#include "Filelock.h"
#include "Folders.h"
#include "Localclock.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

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

// Tries at the table before giving up: each one that fails was overtaken by another process.
constexpr int OpenTries = 100;

// The field types that the viewer reads back as each written type; a table with others is no contents
// table for it.
std::string_view ReadableTypes(char written) {
    switch (written) {
    case 'I':
        return "INF";
    case 'O':
        return "OINF";
    default:
        return std::string_view(written == 'D' ? "D" : "C");
    }
}

// Why the table cannot take a contents row, or empty if it can. `readable` tells whether the viewer can
// still read it as a contents table (fields of types it accepts but this writer does not, or slot fields
// out of the order they are reached in): such a table is kept as it is.
std::string ContentsMismatch(const TDbfReader& table, bool& readable) {
    const std::vector<TDbfField> wanted = TArchiveLayout::ContentsFields();
    const int first = table.FieldIndex("IDDatch1");
    const int firstWanted = 6;
    readable = false;
    for (const TDbfField& field : wanted) {
        const int found = table.FieldIndex(field.name);
        if (found < 0)
            return "the table has no field " + field.name;
        if (ReadableTypes(field.type).find(table.Field(found).type) == std::string_view::npos)
            return "the field " + field.name + " is of another type";
    }
    readable = true;
    for (size_t i = 0; i < wanted.size(); ++i) {
        const int field = table.FieldIndex(wanted[i].name);
        if (table.Field(field).type != wanted[i].type)
            return "the field " + wanted[i].name + " is of a type this writer does not write";
        const int slotField = static_cast<int>(i) - firstWanted;
        if (slotField >= 0 && slotField < TArchiveLayout::SlotCount * TArchiveLayout::SlotFieldCount &&
            field != first + slotField)
            return "the field " + wanted[i].name + " is out of its place";
    }
    return {};
}

std::string ReadAll(std::FILE* file) {
    std::string bytes;
    char buffer[64 * 1024];
    std::rewind(file);
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.append(buffer, got);
    return bytes;
}

// "Contents.damaged-20120105-093000.dbf" beside the table, with "-2", "-3" ... if that name is taken.
std::string DamagedName(const std::string& path) {
    const TLocalTime now = LocalNow();
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d", now.year, now.month, now.day, now.hour,
                  now.minute, now.second);
    std::string stem = path;
    const size_t dot = stem.size() >= 4 ? stem.size() - 4 : std::string::npos;
    if (dot != std::string::npos && TArchiveNames::EqualNoCase(stem.substr(dot), ".dbf"))
        stem.erase(dot);
    std::string name = stem + ".damaged-" + stamp + ".dbf";
    for (int n = 2; FileExists(name); ++n)
        name = stem + ".damaged-" + stamp + "-" + std::to_string(n) + ".dbf";
    return name;
}

} // namespace

TTableZag::TTableZag(const std::string& path, const TDbfDate& today, const TNotice& notice) : path_(path) {
    for (int tries = 0; !table_ && tries < OpenTries; ++tries)
        table_ = TryOpen(today, notice);
    if (!table_)
        throw TArchiveError(path, "the table kept changing under other recorders");
}

std::unique_ptr<TDbfWriter> TTableZag::TryOpen(const TDbfDate& today, const TNotice& notice) {
    if (!FileExists(path_))
        CreateWhole(today);
    errno = 0;
    std::FILE* file = std::fopen(path_.c_str(), "r+b");
    if (file == nullptr) {
        if (!FileExists(path_) && !FolderExists(path_))
            return nullptr; // moved aside by another recorder
        throw TArchiveError(path_, "cannot open the table for writing" + TArchiveError::SystemReason());
    }
    std::string reason;
    if (!LockOpenFile(file, &reason)) {
        std::fclose(file);
        throw TArchiveError(path_, "cannot lock the table (" + reason + ")");
    }
    if (!OpenFileIsAt(file, path_)) {
        std::fclose(file);
        return nullptr;
    }
    const std::string bytes = ReadAll(file);
    if (std::ferror(file)) {
        std::fclose(file);
        throw TArchiveError(path_, "cannot read the table");
    }
    std::string problem;
    bool readable = false;
    try {
        TDbfReader table(bytes, path_);
        problem = ContentsMismatch(table, readable);
        if (problem.empty())
            return std::make_unique<TDbfWriter>(path_, file, table);
    } catch (const TArchiveError& error) {
        problem = error.Problem();
    }
    if (readable) {
        // The viewer still lists its experiments: the table stays, only this row is not written.
        std::fclose(file);
        throw TArchiveError(path_, problem);
    }
    MoveAside(file, problem, notice);
    return nullptr;
}

void TTableZag::CreateWhole(const TDbfDate& today) {
    const std::string bytes = TDbfWriter::EmptyTable(path_, TArchiveLayout::ContentsFields(), today);
    std::string temporary, reason;
    std::FILE* file = CreateTemporaryBeside(path_, &temporary, &reason);
    if (file == nullptr)
        throw TArchiveError(path_, "cannot create the table (" + reason + ")");
    errno = 0;
    bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    written = FlushOpenFile(file) && written;
    std::string problem = written ? "" : "cannot write the table" + TArchiveError::SystemReason();
    if (std::fclose(file) != 0 && problem.empty())
        problem = "cannot write the table" + TArchiveError::SystemReason();
    bool exists = false;
    // A table that another recorder created meanwhile is as good as this one.
    if (problem.empty() && !PublishNewFile(temporary, path_, &exists, &reason) && !exists)
        problem = "cannot create the table (" + reason + ")";
    std::remove(temporary.c_str());
    if (!problem.empty())
        throw TArchiveError(path_, problem);
}

void TTableZag::MoveAside(std::FILE*& file, const std::string& problem, const TNotice& notice) {
    const std::string aside = DamagedName(path_);
    // Linux renames the file while this process holds its lock; Windows renames no file that is open.
    bool moved = std::rename(path_.c_str(), aside.c_str()) == 0;
    std::fclose(file);
    file = nullptr;
    if (!moved && std::rename(path_.c_str(), aside.c_str()) != 0) {
        if (!FileExists(path_))
            return; // another recorder moved it
        throw TArchiveError(path_, problem + "; it cannot be moved aside" + TArchiveError::SystemReason());
    }
    if (notice)
        notice(path_ + ": " + problem + "; the file is kept as " + aside + " and a new table is started");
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
