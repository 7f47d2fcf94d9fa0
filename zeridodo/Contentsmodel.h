// The selection grid's model over the contents table: it asks the table for the rows in view only.
//
// A value that cannot be read (a damaged field, a file cut short) never leaves the model as an error: the
// cell shows a mark with the problem as its hint, and the first such problem of the table is signalled
// once, after the event that met it, so that the grid finishes painting before anyone reports it.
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

    // What an unreadable cell shows.
    static QString UnreadableMark();

signals:
    // The first value of the table that could not be read; `problem` names the file, record and field.
    void Unreadable(const QString& problem);

private:
    // The cell's text, or its problem when it cannot be read.
    QString CellText(const QModelIndex& index, QString& problem) const;
    void ReportOnce(const QString& problem) const;

    const TContentsTable& FTable;
    int FIndicatorRow = -1;
    mutable bool FReported = false;
};
