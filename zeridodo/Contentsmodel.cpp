/*
 * Answers the grid's questions cell by cell and turns a failed read into a visible cell state.
 * data() takes the text from CellText, which catches whatever the table throws and hands it back
 * as a problem string; an empty string means the cell was read. A problem changes the answers for
 * the text, hint and colour roles and goes to ReportOnce, which queues a signal. The model holds
 * only a reference, so the table must outlive it.
 */
#include "Contentsmodel.h"

#include "Contentstable.h"

#include <QBrush>
#include <QColor>
#include <exception>

TContentsModel::TContentsModel(const TContentsTable& table, QObject* parent)
    : QAbstractTableModel(parent), FTable(table) {}

int TContentsModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : FTable.RowCount();
}

int TContentsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : TContentsTable::ColumnCount;
}

QVariant TContentsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(TContentsTable::ColumnAlignment(index.column()));
    // Only these four roles depend on whether the cell can be read; the rest return here without
    // touching the file.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole && role != Qt::BackgroundRole &&
        role != Qt::ForegroundRole)
        return {};
    QString problem;
    const QString text = CellText(index, problem);
    if (problem.isEmpty())
        return role == Qt::DisplayRole ? QVariant(text) : QVariant();
    ReportOnce(problem);
    switch (role) {
    case Qt::DisplayRole:
        return UnreadableMark();
    case Qt::ToolTipRole:
        return problem;
    case Qt::BackgroundRole:
        return QBrush(QColor(255, 210, 210));
    // The filter above lets only four roles through, so this is the foreground role.
    default:
        return QBrush(QColor(160, 0, 0));
    }
}

QString TContentsModel::UnreadableMark() {
    return QStringLiteral("###");
}

QString TContentsModel::CellText(const QModelIndex& index, QString& problem) const {
    try {
        return FTable.DisplayText(index.row(), index.column());
    } catch (const std::exception& error) {
        problem = QString::fromStdString(error.what());
    } catch (...) {
        problem = QStringLiteral("?");
    }
    return {};
}

void TContentsModel::ReportOnce(const QString& problem) const {
    if (FReported)
        return;
    // Set before the signal is queued, so that further bad cells in the same paint add no second
    // one. Nothing here resets it: a model reports once in its life.
    FReported = true;
    // data() runs inside the grid's paint event: the report waits until that event is over.
    auto* self = const_cast<TContentsModel*>(this);
    // With the model as context, Qt drops the queued call if the model is destroyed first.
    QMetaObject::invokeMethod(
        self, [self, problem] { emit self->Unreadable(problem); }, Qt::QueuedConnection);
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
    // Both the row left and the row entered need repainting; the checks skip -1 and rows beyond
    // the table.
    if (previous >= 0 && previous < rowCount())
        emit headerDataChanged(Qt::Vertical, previous, previous);
    if (row >= 0 && row < rowCount())
        emit headerDataChanged(Qt::Vertical, row, row);
}
