#include "Contentsmodel.h"

#include "Contentstable.h"

TContentsModel::TContentsModel(const TContentsTable& table, QObject* parent)
    : QAbstractTableModel(parent), FTable(table) {}

int TContentsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : FTable.RowCount();
}

int TContentsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TContentsTable::ColumnCount;
}

QVariant TContentsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole)
        return FTable.DisplayText(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(TContentsTable::ColumnAlignment(index.column()));
    return {};
}

QVariant TContentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Every title is centred but the last one's.
    if (role == Qt::TextAlignmentRole && orientation == Qt::Horizontal) {
        const bool last = section == TContentsTable::ColumnCount - 1;
        return QVariant::fromValue(last ? Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
    }
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return TContentsTable::ColumnTitle(section);
    return section == FIndicatorRow ? QStringLiteral("▶") : QString();
}

void TContentsModel::SetIndicatorRow(int row) {
    const int previous = FIndicatorRow;
    FIndicatorRow = row;
    if (previous >= 0 && previous < rowCount())
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}
