// The experiment selection dialog: a grid over the archive's contents table; confirming copies the
// current row into the experiment record _Stroka.
#pragma once

#include "Stroka.h"

#include <QDialog>
#include <array>
#include <memory>

class QPushButton;
class QTableView;
class QToolButton;
class TContentsModel;
class TContentsTable;

// The experiment record that the last confirmed choice filled.
extern TStroka _Stroka;

class TFSpisok : public QDialog {
    Q_OBJECT
public:
    // Points the dialog at the contents table; the table stays closed until OpenTable.
    TFSpisok(QWidget* owner, const QString& contentsPath);
    ~TFSpisok() override;

    // The table's file name, as the boxes name it.
    QString TableName() const;
    bool TableExists() const;
    // Opens the table; TArchiveError if the file is damaged or lacks a field.
    void OpenTable();
    void CloseTable();
    int RowCount() const;
    int CurrentRow() const;
    void SetCurrentRow(int row);
    void MoveLast() { SetCurrentRow(RowCount() - 1); }

    // Reads the current row into _Stroka; false (after an error box) if the row cannot be read or the
    // table has no rows.
    bool BBOkClick();
    bool Confirmed() const { return FConfirmed; }

    QTableView* DBGrid1 = nullptr;
    std::array<QToolButton*, 4> DBNavigator1{}; // first, previous, next, last
    QPushButton* BBOk = nullptr;

    // Ends the dialog; OK stands only when the chosen row was read (FormClose).
    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildNavigator();
    void SetColumnWidths();
    // Enter confirms (the dialog stays open if reading fails), Escape cancels; true if handled.
    bool FormKeyDown(int key);

    QString FTablePath;
    std::unique_ptr<TContentsTable> FTable;
    TContentsModel* FModel = nullptr;
    bool FConfirmed = false;
};
