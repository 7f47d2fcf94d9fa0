/*
 * Answers a Qt view's questions about a data table by reading rows from the file on demand and
 * converting their text to UTF-8. FKnownRows is what the view is told; it grows only through
 * EnsureRow, which fetchMore also uses. Cells come through Row, whose one-row cache is shared by
 * the calls for one row.
 */
#include "Datatablemodel.h"

#include "Cp1251.h"

#include <QColor>

#include <algorithm>
#include <limits>

TDataTableModel::TDataTableModel(TDataTable& table, std::vector<TColumn> columns, QObject* parent, int batch)
    : QAbstractTableModel(parent), FTable(table), FColumns(std::move(columns)), FBatch(std::max(batch, 1)) {
    FKnownRows = std::min(TableRows(), FBatch);
}

int TDataTableModel::TableRows() const {
    // The grid counts rows in int; a larger table shows its first rows.
    return static_cast<int>(std::min<int64_t>(FTable.RowCount(), std::numeric_limits<int>::max()));
}

bool TDataTableModel::canFetchMore(const QModelIndex& parent) const {
    return !parent.isValid() && FKnownRows < TableRows();
}

void TDataTableModel::fetchMore(const QModelIndex& parent) {
    if (canFetchMore(parent))
        EnsureRow(FKnownRows);
}

// Makes `row` known plus a batch beyond it. With 200,000 table rows, a batch of 65,536 and 65,536
// rows known, EnsureRow(65536) announces rows 65,536 to 131,071. Calls for a known row change
// nothing.
void TDataTableModel::EnsureRow(int row) {
    const int table = TableRows();
    if (row < FKnownRows || FKnownRows >= table)
        return;
    // The sum is taken in 64 bits because a row near the int limit plus the batch would overflow;
    // the table's size then caps it.
    const int known = static_cast<int>(std::min<int64_t>(int64_t(row) + FBatch, table));
    beginInsertRows(QModelIndex(), FKnownRows, known - 1);
    FKnownRows = known;
    endInsertRows();
}

void TDataTableModel::SetCurrentRow(int row) {
    if (row == FCurrentRow)
        return;
    const int old = FCurrentRow;
    FCurrentRow = row;
    // Both headers are repainted, the old one to lose its mark and the new one to gain it.
    emit headerDataChanged(Qt::Vertical, old, old);
    emit headerDataChanged(Qt::Vertical, row, row);
}

int TDataTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FKnownRows;
}

int TDataTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(FColumns.size());
}

// The returned reference stays valid only until another row is asked for, which overwrites the
// cached bytes.
const std::string& TDataTableModel::Row(int row, bool& intact) const {
    if (row != FCachedRow) {
        FCachedIntact = FTable.ReadRow(row, FCachedBytes);
        FCachedRow = row;
    }
    intact = FCachedIntact;
    return FCachedBytes;
}

QVariant TDataTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.column() >= static_cast<int>(FColumns.size()))
        return {};
    const TColumn& column = FColumns[static_cast<size_t>(index.column())];
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | (column.RightAligned ? Qt::AlignRight : Qt::AlignLeft));
    bool intact = false;
    const std::string& bytes = Row(index.row(), intact);
    if (role == Qt::ForegroundRole && !intact)
        return QColor(Qt::red); // a damaged row shows what stands there, marked
    if (role != Qt::DisplayRole || column.Field < 0)
        return {};
    return QString::fromStdString(TCp1251::ToUtf8(FTable.FieldText(bytes.data(), column.Field)));
}

QVariant TDataTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= static_cast<int>(FColumns.size()))
            return {};
        if (role == Qt::DisplayRole)
            return FColumns[static_cast<size_t>(section)].Title;
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignCenter);
        return {};
    }
    // The row indicator: a mark beside the current row.
    if (role == Qt::DisplayRole)
        return section == FCurrentRow ? QStringLiteral("\u25B6") : QString();
    return {};
}
