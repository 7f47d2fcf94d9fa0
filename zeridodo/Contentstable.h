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
    int RowCount() const { return static_cast<int>(rows_.size()); }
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

    std::string path_;
    mutable QFile file_;
    std::string header_;                 // the file's header, field descriptors and terminator
    std::unique_ptr<TDbfReader> schema_; // the header alone, as a table without records
    int recordCount_ = 0;
    int recordSize_ = 0;
    mutable std::list<TBlock> blocks_; // most recently used first
    std::vector<int> rows_;            // record number of each shown row
    // Field positions, looked up by name at opening.
    int numberExp_ = 0, commentExp_ = 0, dateStart_ = 0, timeStart_ = 0, timeStop_ = 0, kolDatch_ = 0;
    int imDirData_ = 0, skorostZap_ = 0;
    // Positions of the slot-1 fields; slot k's are 10 x (k - 1) further on.
    int idDatch_ = 0, tipDatch_ = 0, kolGraf_ = 0, maxTime_ = 0, maxBase_ = 0, maxSpeed_ = 0, maxPower_ = 0;
    int averFactor_ = 0, nBaseVal_ = 0, maxDopustBase_ = 0;
    std::array<int, ColumnCount> columnFields_{};
    QString dateFormat_;
};
