// The selection grid's model over the contents table: it asks the table for the rows in view only.
#pragma once

#include <QAbstractTableModel>

class TContentsTable;

class TContentsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    TContentsModel(const TContentsTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The row that the row indicator marks.
    void SetIndicatorRow(int row);

private:
    const TContentsTable& FTable;
    int FIndicatorRow = -1;
};
