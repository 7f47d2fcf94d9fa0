// The read-only grid's view of a channel's data table: rows are read from the file when the grid asks
// for them, so a table of millions of rows costs no memory. The grid learns the rows 65,536 at a time,
// as it scrolls towards them or is sent to them: the grid keeps a record per row it knows, made when it
// learns them, and a table that is opened only to look at its chart needs none for most of its rows
// (a million records took a channel window's construction 10 ms and 16 MiB).
#pragma once

#include "Datatable.h"

#include <QAbstractTableModel>
#include <string>
#include <vector>

class TDataTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    struct TColumn {
        int Field; // position in the table's fields; -1 if the table has no such field
        int Width; // display width in characters
        QString Title;
        bool RightAligned;
    };

    TDataTableModel(TDataTable& table, std::vector<TColumn> columns, QObject* parent = nullptr,
                    int batch = DefaultBatch);

    const std::vector<TColumn>& Columns() const { return FColumns; }
    // The row the grid's indicator marks.
    void SetCurrentRow(int row);
    // Makes the grid know the rows up to and including `row` (at most the table's).
    void EnsureRow(int row);
    static constexpr int DefaultBatch = 1 << 16;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const std::string& Row(int row, bool& intact) const;

    TDataTable& FTable;
    std::vector<TColumn> FColumns;
    int TableRows() const;
    int FCurrentRow = 0;
    int FKnownRows = 0;
    int FBatch;
    // The grid asks for every cell of a row in turn; one row of cache serves them all.
    mutable int64_t FCachedRow = -1;
    mutable bool FCachedIntact = false;
    mutable std::string FCachedBytes;
};
