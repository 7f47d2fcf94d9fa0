// The read-only grid's view of a channel's data table: rows are read from the file when the grid asks
// for them, so a table of millions of rows costs no memory.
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

    TDataTableModel(TDataTable& table, std::vector<TColumn> columns, QObject* parent = nullptr);

    const std::vector<TColumn>& Columns() const { return FColumns; }
    // The row the grid's indicator marks.
    void SetCurrentRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    const std::string& Row(int row, bool& intact) const;

    TDataTable& FTable;
    std::vector<TColumn> FColumns;
    int FCurrentRow = 0;
    // The grid asks for every cell of a row in turn; one row of cache serves them all.
    mutable int64_t FCachedRow = -1;
    mutable bool FCachedIntact = false;
    mutable std::string FCachedBytes;
};
