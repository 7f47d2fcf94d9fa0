/*
 * Lets the user pick one experiment from the contents table and leaves its record in _Stroka.
 * OpenTable puts a model over the table into the grid; the navigator buttons move the current row
 * through SetCurrentRow. The OK button and the Enter key both go through BBOkClick, which reads
 * the current row and sets FConfirmed. Every way out passes through done, which reports acceptance
 * only when FConfirmed is set.
 */
#include "SpisokProsm.h"

#include "Archiveerror.h"
#include "Contentsmodel.h"
#include "Contentstable.h"
#include "Msgbox.h"
#include "Ures.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

// Replaced as a whole by BBOkClick once the chosen row has been read; leaving the dialog without a
// choice does not touch it.
TStroka _Stroka;

namespace {

struct TNavigatorButton {
    QStyle::StandardPixmap Image;
    const char* Hint;
};

// The order matters: BuildNavigator connects the buttons by index as first, previous, next and
// last.
const std::array<TNavigatorButton, 4> NavigatorButtons = {{
    {QStyle::SP_MediaSkipBackward, "Перемещение к первой записи (Ctrl+Home)"},
    {QStyle::SP_ArrowLeft, "Перемещение к предыдущей записи"},
    {QStyle::SP_ArrowRight, "Перемещение к следующей записи"},
    {QStyle::SP_MediaSkipForward, "Перемещение к последней записи (Ctrl+End)"},
}};

constexpr int RowHeight = 18;

} // namespace

TFSpisok::TFSpisok(QWidget* owner, const QString& contentsPath) : QDialog(owner), FTablePath(contentsPath) {
    setWindowTitle(QStringLiteral("Выбор эксперимента для просмотра"));
    resize(574, 401);
    BuildLayout();
}

TFSpisok::~TFSpisok() = default;

void TFSpisok::BuildLayout() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    DBGrid1 = new QTableView(this);
    DBGrid1->setMinimumHeight(300);
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    DBGrid1->horizontalHeader()->setHighlightSections(false);
    // Rows of one fixed height let the grid place any of a hundred thousand rows without measuring it.
    QHeaderView* indicator = DBGrid1->verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(RowHeight);
    indicator->setMinimumSectionSize(RowHeight);
    indicator->setFixedWidth(14);
    indicator->setHighlightSections(false);
    layout->addWidget(DBGrid1, 1);
    layout->addWidget(BuildNavigator());

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PBtn"));
    panel->setFixedHeight(41);
    auto* buttons = new QHBoxLayout(panel);
    BBOk = new QPushButton(QStringLiteral("OK"), panel);
    BBOk->setFixedSize(86, 25);
    // Keeps QDialog from treating this as its default button, so Enter is handled by FormKeyDown
    // alone.
    BBOk->setAutoDefault(false);
    // Stays disabled until OpenTable finds at least one row.
    BBOk->setEnabled(false);
    buttons->addStretch();
    buttons->addWidget(BBOk);
    buttons->addStretch();
    layout->addWidget(panel);
    // done is called whatever BBOkClick returns, and itself turns Accepted into Rejected when
    // nothing was confirmed.
    connect(BBOk, &QPushButton::clicked, this, [this] {
        BBOkClick();
        done(Accepted);
    });
    DBGrid1->setFocus();
}

QWidget* TFSpisok::BuildNavigator() {
    auto* navigator = new QWidget(this);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    auto* layout = new QHBoxLayout(navigator);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    for (std::size_t i = 0; i < NavigatorButtons.size(); ++i) {
        auto* button = new QToolButton(navigator);
        button->setIcon(style()->standardIcon(NavigatorButtons[i].Image));
        button->setToolTip(QString::fromUtf8(NavigatorButtons[i].Hint));
        // Clicking a button leaves the keyboard focus in the grid.
        button->setFocusPolicy(Qt::NoFocus);
        button->setFixedSize(26, 22);
        layout->addWidget(button);
        DBNavigator1[i] = button;
    }
    layout->addStretch();
    connect(DBNavigator1[0], &QToolButton::clicked, this, [this] { SetCurrentRow(0); });
    // Steps past either end need no check here, since SetCurrentRow clamps the row.
    connect(DBNavigator1[1], &QToolButton::clicked, this, [this] { SetCurrentRow(CurrentRow() - 1); });
    connect(DBNavigator1[2], &QToolButton::clicked, this, [this] { SetCurrentRow(CurrentRow() + 1); });
    connect(DBNavigator1[3], &QToolButton::clicked, this, [this] { MoveLast(); });
    return navigator;
}

QString TFSpisok::TableName() const {
    return QFileInfo(FTablePath).fileName();
}

bool TFSpisok::TableExists() const {
    return QFileInfo(FTablePath).isFile();
}

void TFSpisok::OpenTable() {
    // Lets the dialog be opened again on the same table; should the constructor below throw, the
    // grid is left empty and OK disabled.
    CloseTable();
    FTable = std::make_unique<TContentsTable>(FTablePath.toStdString());
    FModel = new TContentsModel(*FTable, this);
    connect(FModel, &TContentsModel::Unreadable, this, [this](const QString& problem) {
        TMsgBox::Show(this, TMsgIcon::Error, windowTitle(),
                      FormatUres(TUresId::ErrorReadingExperimentFile, {problem, TableName()}));
    });
    DBGrid1->setModel(FModel);
    // Connected after setModel, because the view makes a new selection model for each model it is
    // given.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { FModel->SetIndicatorRow(current.row()); });
    SetColumnWidths();
    BBOk->setEnabled(RowCount() > 0);
}

void TFSpisok::CloseTable() {
    // The order is the reverse of OpenTable: the view lets go of the model, then the model is
    // deleted, and last the table it was built on.
    DBGrid1->setModel(nullptr);
    delete FModel;
    FModel = nullptr;
    FTable.reset();
    BBOk->setEnabled(false);
}

void TFSpisok::SetColumnWidths() {
    const QFontMetrics text(DBGrid1->font());
    const QFontMetrics titles(DBGrid1->horizontalHeader()->font());
    const int charWidth = text.averageCharWidth();
    for (int column = 0; column < TContentsTable::ColumnCount; ++column) {
        int chars = TContentsTable::ColumnWidth(column);
        // A column without a width of its own gets ten characters. At 7 pixels a character that is
        // 70; a title 82 pixels wide wins, and the 12 pixels of margin make 94.
        if (chars == 0)
            chars = 10;
        const int width =
            std::max(chars * charWidth, titles.horizontalAdvance(TContentsTable::ColumnTitle(column)));
        DBGrid1->setColumnWidth(column, width + 12);
    }
}

int TFSpisok::RowCount() const {
    return FTable ? FTable->RowCount() : 0;
}

int TFSpisok::CurrentRow() const {
    // Gives -1 both without a model and when the grid has no current cell, which BBOkClick takes
    // as nothing chosen.
    return FModel ? DBGrid1->currentIndex().row() : -1;
}

void TFSpisok::SetCurrentRow(int row) {
    if (!FModel || RowCount() == 0)
        return;
    // With 50 rows, 50 becomes 49 and -1 becomes 0. The empty table has to be turned away above,
    // as clamp needs an upper bound not below the lower one.
    row = std::clamp(row, 0, RowCount() - 1);
    // Keeps the user's column while the row changes; without a current cell the column is -1 and
    // becomes 0.
    const int column = std::max(DBGrid1->currentIndex().column(), 0);
    const QModelIndex index = FModel->index(row, column);
    DBGrid1->setCurrentIndex(index);
    DBGrid1->scrollTo(index);
}

bool TFSpisok::BBOkClick() {
    if (!FTable || CurrentRow() < 0)
        return false;
    try {
        // Read into a copy first: a row that fails half-way leaves the record of the open experiment whole.
        const TStroka stroka = FTable->ReadRow(CurrentRow());
        _Stroka = stroka;
        FConfirmed = true;
    } catch (const std::exception& error) {
        // The exception ends here, in a message box, so it does not travel on into Qt's event
        // handling.
        TMsgBox::ShowError(this, QString::fromStdString(error.what()));
    }
    return FConfirmed;
}

void TFSpisok::done(int result) {
    // Covers every route to closing, so a caller that sees Accepted can rely on a row having been
    // read into _Stroka.
    QDialog::done(FConfirmed ? result : Rejected);
}

bool TFSpisok::FormKeyDown(int key) {
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // When no row could be taken the dialog stays open, yet the key still counts as handled
        // and goes no further.
        if (BBOkClick())
            done(Accepted);
        return true;
    }
    if (key == Qt::Key_Escape) {
        done(Rejected);
        return true;
    }
    return false;
}

bool TFSpisok::eventFilter(QObject* watched, QEvent* event) {
    // Returning true stops the key here, so the grid does not act on Enter or Escape as well.
    if (event->type() == QEvent::KeyPress && FormKeyDown(static_cast<QKeyEvent*>(event)->key()))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TFSpisok::showEvent(QShowEvent* event) {
    // The dialog sees every key before the widget that has the focus.
    installEventFilter(this);
    // Qt delivers a key to the focused child first, so each child needs the filter. Showing the
    // dialog again does no harm: Qt moves a filter that is already installed instead of adding it
    // twice.
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
    DBGrid1->setFocus();
    QDialog::showEvent(event);
}
