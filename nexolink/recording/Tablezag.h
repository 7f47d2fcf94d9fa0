// TTableZag: the writer of the archive's contents table "Contents.dbf", one row per finished experiment.
#pragma once

#include "Dbfformat.h"
#include "Dbfwriter.h"
#include "Dschannel.h"

#include <functional>
#include <memory>
#include <string>

// The values of one experiment's contents row, filled by the data saver at start and stop.
struct TExperimentHeader {
    TDbfDate DateStart;
    int TimeStart[3] = {0, 0, 0}; // hour, minute, second
    int TimeStop[3] = {0, 0, 0};
    int32_t KolDatch = 0;
    int32_t NumberExp = 0;
    std::string SkorostZap;
    TChannelSummary slots[4] = {}; // a slot without a channel stays all zero
    std::string ImDirData;         // relative folder, backslashes
    std::string CommentExp;        // Windows-1251
};

class TTableZag {
public:
    // What the writer tells its owner besides failures: a damaged table it moved aside.
    using TNotice = std::function<void(const std::string& text)>;

    // Opens the table at path under an exclusive lock, held until Close, so that the rows of recorders in
    // other processes follow one another. A missing table is created with the 48 contents fields whole or
    // not at all (a temporary file beside it, flushed, then given the name). A file that cannot be read as
    // a contents table is moved aside under a name that says so, told through `notice`, and a new table
    // takes its place. Raises TArchiveError.
    TTableZag(const std::string& path, const TDbfDate& today, const TNotice& notice = {});

    // Appends the experiment's row. Raises TArchiveError (a field missing from an existing table, a failed
    // write); the row is then not counted.
    void WriteHeader(const TExperimentHeader& header, const TDbfDate& today);
    void Close();

private:
    // One try at a locked table that path names; null if another process moved or created it meanwhile
    // (or this one moved a damaged file aside), so that the caller tries again.
    std::unique_ptr<TDbfWriter> TryOpen(const TDbfDate& today, const TNotice& notice);
    void CreateWhole(const TDbfDate& today);
    void MoveAside(std::FILE*& file, const std::string& problem, const TNotice& notice);
    int Field(const char* name) const;

    std::string path_;
    std::unique_ptr<TDbfWriter> table_;
};
