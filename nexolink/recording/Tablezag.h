// TTableZag: the writer of the archive's contents table "Contents.dbf", one row per finished experiment.
#pragma once

#include "Dbfformat.h"
#include "Dbfwriter.h"
#include "Dschannel.h"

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
    // Opens the table at path, creating it with the 48 contents fields first when it does not exist.
    // An existing table is opened as it is. Raises TArchiveError.
    TTableZag(const std::string& path, const TDbfDate& today);

    // Appends the experiment's row. Raises TArchiveError (a field missing from an existing table, a failed
    // write); the row is then not counted.
    void WriteHeader(const TExperimentHeader& header, const TDbfDate& today);
    void Close();

private:
    int Field(const char* name) const;

    std::string path_;
    std::unique_ptr<TDbfWriter> table_;
};
