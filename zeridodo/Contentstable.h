// The archive's contents table as the selection dialog shows it: the fields bound by name when the
// table is opened, the grid's fourteen columns, and one row read into an experiment record.
//
// No widgets here. The file stays open and records are read from it in small blocks when they are
// asked for, so a table of any length opens at the cost of one pass over its deletion marks and keeps
// only a few blocks in memory. Each block is checked and decoded by the archive's dBASE reader.
#pragma once

#include "Dbfreader.h"
#include "Stroka.h"

#include <QFile>
#include <QString>
#include <array>
#include <list>
#include <memory>
#include <string>
#include <vector>

class TContentsTable {
public:
    static constexpr int ColumnCount = 14;

    // Opens the table; TArchiveError for a missing, damaged file or a missing or mistyped field.
    // Reading a row later raises TArchiveError too if the file has been cut short since.
    explicit TContentsTable(const std::string& path);

    // Rows not marked deleted, in file order.
    int RowCount() const { return static_cast<int>(FRows.size()); }
    static QString ColumnTitle(int column);
    static Qt::Alignment ColumnAlignment(int column);
    // Width of a column in characters; 0 for the field's natural width.
    static int ColumnWidth(int column);
    QString DisplayText(int row, int column) const;

    // The row as an experiment record. TArchiveError when a numeric field of the row is empty.
    TStroka ReadRow(int row) const;

private:
    struct TBlock {
        int First = 0; // record number of the block's first record
        std::unique_ptr<TDbfReader> Reader;
    };
    // The block holding a record, read when it is not cached; `local` is the record's number in it.
    const TDbfReader& Block(int record, int& local) const;
    std::string HeaderFor(int records) const;
    void ReadHeader();
    void ScanDeletionMarks();
    void BindFields();
    [[noreturn]] void Fail(const std::string& problem) const;

    std::string FPath;
    mutable QFile FFile;
    std::string FHeader;                 // the file's header, field descriptors and terminator
    std::unique_ptr<TDbfReader> FSchema; // the header alone, as a table without records
    int FRecordCount = 0;
    int FRecordSize = 0;
    mutable std::list<TBlock> FBlocks; // most recently used first
    std::vector<int> FRows;            // record number of each shown row
    // Field positions, looked up by name at opening.
    int FNumberExp = 0, FCommentExp = 0, FDateStart = 0, FTimeStart = 0, FTimeStop = 0, FKolDatch = 0;
    int FImDirData = 0, FSkorostZap = 0;
    // Positions of the slot-1 fields; slot k's are 10 x (k - 1) further on.
    int FIdDatch = 0, FTipDatch = 0, FKolGraf = 0, FMaxTime = 0, FMaxBase = 0, FMaxSpeed = 0, FMaxPower = 0;
    int FAverFactor = 0, FNBaseVal = 0, FMaxDopustBase = 0;
    std::array<int, ColumnCount> FColumnFields{};
    QString FDateFormat;
};
