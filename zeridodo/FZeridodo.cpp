/*
 * Runs the main window: an experiment is chosen in a dialog, each used sensor slot gets a channel
 * window in an MDI area, and an event list and progress bar serve them all. The first show posts a
 * message, so DeferredStart runs from the event loop, restores the layout and calls TBNewObjClick;
 * an accepted choice closes the old windows and lets ShowExperiment build new ones from _Stroka.
 * Channel windows call back through a host object. FChannelWindows is indexed by slot 1 to 4, with
 * null for a slot without a window, and FCurrentChannel and FSelectedEventRow tie the event list
 * to those windows.
 */
#include "FZeridodo.h"

#include "Archiveerror.h"
#include "IndicatorProsm.h"
#include "KanalProsm.h"
#include "Msgbox.h"
#include "Settingsstore.h"
#include "SpisokProsm.h"
#include "Ures.h"
#include "Windowmessage.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>
#include <utility>
#include <vector>

// The toolbar images are compiled into the static library; a static library's resources must be
// registered by hand, or the linker drops them.
static void InitResources() {
    // The macro declares the generated registration function in the scope where it is used, so
    // this function has to stay outside any namespace.
    Q_INIT_RESOURCE(zeridodo);
}

namespace {

// The main window as a channel window's host.
class TFormProsmHost : public TChannelHost {
public:
    explicit TFormProsmHost(TFormProsm* form) : FForm(form) {}
    QWidget* HostWindow() override { return FForm; }
    QString ArchiveDir() const override { return FForm ? FForm->ArchiveDir() : QString(); }
    int RecordingRate() const override { return FForm ? FForm->RecordingRate() : 0; }
    QString QuantityName(int kind) const override { return FForm ? FForm->QuantityName(kind) : QString(); }
    void SetCurrentChannel(int slot) override {
        if (FForm)
            FForm->SetCurrentChannel(slot);
    }
    void SetEventRowCount(int rows) override {
        if (FForm)
            FForm->SetEventRowCount(rows);
    }
    void SetEventCell(int row, const QString& text) override {
        if (FForm)
            FForm->SetEventCell(row, text);
    }
    void FillEventList() override {
        if (FForm)
            FForm->FillEventList();
    }
    void StartProgress(int n) override {
        if (FForm)
            FForm->StartProgress(n);
    }
    void StepProgress() override {
        if (FForm)
            FForm->StepProgress();
    }
    void CountLoadedChannel() override {
        if (FForm)
            FForm->CountLoadedChannel();
    }

private:
    // Becomes null when the main window is being destroyed. Channel windows are its descendants
    // and can still call their host at that time; they then get an empty string or 0, and the
    // setters do nothing.
    QPointer<TFormProsm> FForm;
};

const std::string LayoutKey = "Software\\Arventa\\Dynavel_Zeridodo";
const QString MintGreen = QStringLiteral("#c0dcc0");
constexpr int IndicatorSpacing = 60;
constexpr int EventRowHeight = 19;
constexpr int ProgressStep = 10;

// Runs a handler; an error that escapes it is shown in the standard error box instead of ending the
// program inside the event loop.
template <typename F> void Guarded(QWidget* owner, F&& handler) {
    // Only exceptions derived from std::exception are caught here; their text is read as UTF-8.
    try {
        handler();
    } catch (const std::exception& error) {
        TMsgBox::ShowError(owner, QString::fromUtf8(error.what()));
    }
}

QLabel* CaptionLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

QLabel* ValueLabel(int width, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setFixedSize(width, 19);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setAutoFillBackground(true);
    label->setStyleSheet(
        QStringLiteral("QLabel { background-color: %1; font-weight: bold; padding-left: 2px; }")
            .arg(MintGreen));
    return label;
}

// The window state as the settings store keeps it: 0 normal, 1 minimized, 2 maximized.
int StoredWindowState(const QWidget& window) {
    // Minimized is tested first because a window minimized from the maximized state carries both
    // flags; it is stored as 1.
    if (window.isMinimized())
        return 1;
    if (window.isMaximized())
        return 2;
    return 0;
}

Qt::WindowStates WindowStateFromStored(int stored) {
    switch (stored) {
    case 1:
        return Qt::WindowMinimized;
    case 2:
        return Qt::WindowMaximized;
    // A stored value other than 1 or 2 also gives a normal window.
    default:
        return Qt::WindowNoState;
    }
}

// Tells of every mouse press on a widget before the widget handles it.
class TPressWatch : public QObject {
public:
    TPressWatch(QObject* parent, std::function<void(QMouseEvent*)> onPress)
        : QObject(parent), onPress_(std::move(onPress)) {}

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress)
            onPress_(static_cast<QMouseEvent*>(event));
        // False lets the press go on to the widget, so the callback sees the widget's state from
        // before the press took effect.
        return false;
    }

private:
    std::function<void(QMouseEvent*)> onPress_;
};

} // namespace

// The quantity names given here serve until DeferredStart replaces them with the resource strings.
TFormProsm::TFormProsm(const QString& programDir)
    : FQuantityNames{QStringLiteral("Крутящий момент"), QStringLiteral("Сила"), QStringLiteral("Масса")} {
    // Has to come before BuildActions, which loads its icons from these resources.
    InitResources();
    setWindowTitle(QStringLiteral("Просмотр результатов эксперимента"));
    resize(838, 655);
    BuildActions();
    BuildLayout();

    TSettingsStore store(TRootKey::CurrentUser);
    FStartup.Run(store, programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir,
                 windowTitle());
    // After a failed startup the window is not shown here, so no deferred start is posted;
    // DeferredStart tests the same flag again.
    if (FStartup.StartupOk)
        show();
}

TFormProsm::~TFormProsm() {
    // The children outlive this part of the window; their signals must not reach it any more.
    for (QObject* sender : {static_cast<QObject*>(MdiArea), static_cast<QObject*>(SplitterRight),
                            static_cast<QObject*>(SGSobitia)})
        sender->disconnect(this);
}

QString TFormProsm::QuantityName(int kind) const {
    if (kind < 0 || kind >= static_cast<int>(FQuantityNames.size()))
        return QString();
    return FQuantityNames[static_cast<std::size_t>(kind)];
}

// ---- layout -------------------------------------------------------------------------------------

void TFormProsm::BuildActions() {
    const auto make = [this](const QString& caption, const QString& hint, const QString& image) {
        auto* action = new QAction(QIcon(image), caption, this);
        action->setToolTip(hint);
        action->setStatusTip(hint);
        // Adding the action to the window makes its shortcut work there even when no toolbar holds
        // it, as with the channel actions.
        addAction(action);
        return action;
    };
    AWindowCascade = make(QStringLiteral("Каскадом"), QStringLiteral("Расположение окон каскадом"),
                          QStringLiteral(":/zeridodo/icons/cascade.xpm"));
    AWindowTileV = make(QStringLiteral("Вертикальная мозаика"),
                        QStringLiteral("Мозаика из окон каналов, вытянутых по вертикали"),
                        QStringLiteral(":/zeridodo/icons/tilev.xpm"));
    AWindowTileH = make(QStringLiteral("Горизонтальная мозаика"),
                        QStringLiteral("Мозаика из окон каналов, вытянутых по горизонтали"),
                        QStringLiteral(":/zeridodo/icons/tileh.xpm"));
    AWindowMaximized =
        make(QStringLiteral("Максимизировать текущее окно"), QStringLiteral("Максимизировать текущее окно"),
             QStringLiteral(":/zeridodo/icons/maximize.xpm"));
    TBNewObj = make(QString(), QStringLiteral("Выбрать эксперимент для просмотра"),
                    QStringLiteral(":/zeridodo/icons/newobj.xpm"));
    // The caption is the bare channel number because AKanal1Execute reads the number back from it.
    // The shortcuts are Alt+1 to Alt+4.
    for (int n = 1; n <= 4; ++n) {
        QAction* action = make(QString::number(n), QStringLiteral("Переход на канал %1").arg(n), QString());
        action->setShortcut(QKeySequence(Qt::ALT | static_cast<Qt::Key>(Qt::Key_0 + n)));
        connect(action, &QAction::triggered, this,
                [this, action] { Guarded(this, [&] { AKanal1Execute(action); }); });
        AKanal[static_cast<std::size_t>(n)] = action;
    }
    connect(TBNewObj, &QAction::triggered, this, [this] { Guarded(this, [this] { TBNewObjClick(); }); });
    connect(AWindowCascade, &QAction::triggered, this, [this] { MdiArea->cascadeSubWindows(); });
    // Windows stretched vertically stand side by side, so the vertical mosaic is a horizontal
    // arrangement, and the other way round below.
    connect(AWindowTileV, &QAction::triggered, this, [this] { TileWindows(Qt::Horizontal); });
    connect(AWindowTileH, &QAction::triggered, this, [this] { TileWindows(Qt::Vertical); });
    connect(AWindowMaximized, &QAction::triggered, this, [this] { AWindowMaximizedExecute(); });
}

void TFormProsm::BuildLayout() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Uses the actions made by BuildActions, which therefore runs first.
    layout->addWidget(BuildTopPanel());
    layout->addWidget(BuildHeaderPanel());

    SplitterRight = new QSplitter(Qt::Horizontal, central);
    SplitterRight->setObjectName(QStringLiteral("SplitterRight"));
    SplitterRight->setHandleWidth(3);
    // Without opaque resizing the splitter moves when the mouse button is released, so the channel
    // windows are refitted once per drag and not at each step of it.
    SplitterRight->setOpaqueResize(false);
    SplitterRight->setChildrenCollapsible(false);
    SplitterRight->setStyleSheet(QStringLiteral("QSplitter::handle { background-color: blue; }"));
    MdiArea = new QMdiArea(SplitterRight);
    MdiArea->setObjectName(QStringLiteral("MdiArea"));
    BuildEventList();
    SplitterRight->addWidget(MdiArea);
    SplitterRight->addWidget(SGSobitia);
    // The MDI area takes the extra width when the window grows, and the event list keeps its own.
    SplitterRight->setStretchFactor(0, 1);
    SplitterRight->setStretchFactor(1, 0);
    // 605 pixels for the MDI area, 3 for the handle and 230 for the list add up to the initial
    // window width of 838.
    SplitterRight->setSizes({838 - 230 - 3, 230});
    layout->addWidget(SplitterRight, 1);
    setCentralWidget(central);

    connect(SplitterRight, &QSplitter::splitterMoved, this, [this] { SplitterRightMoved(); });
    connect(MdiArea, &QMdiArea::subWindowActivated, this,
            [this](QMdiSubWindow* window) { Guarded(this, [&] { SubWindowActivated(window); }); });
}

QWidget* TFormProsm::BuildTopPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("PanelUpravl"));
    panel->setFixedHeight(28);
    // Like the header, the panel is cut off by a narrow window rather than widening it.
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);

    TBUpravl = new QToolBar(panel);
    TBUpravl->setObjectName(QStringLiteral("TBUpravl"));
    TBUpravl->setIconSize(QSize(16, 16));
    TBUpravl->setFixedHeight(28);
    TBUpravl->addAction(TBNewObj);
    TBUpravl->addSeparator();
    for (QAction* action : {AWindowCascade, AWindowTileV, AWindowTileH, AWindowMaximized})
        TBUpravl->addAction(action);
    // Separators have widgets too; they are skipped so that they keep their narrow width.
    for (QAction* action : TBUpravl->actions()) {
        if (QWidget* button = TBUpravl->widgetForAction(action); button && !action->isSeparator())
            button->setFixedSize(29, 24);
    }
    layout->addWidget(TBUpravl);

    LZagruzka = new QLabel(QStringLiteral("Загрузка"), panel);
    LZagruzka->hide();
    layout->addWidget(LZagruzka);
    PBZagruzka = new QProgressBar(panel);
    PBZagruzka->setFixedWidth(198);
    PBZagruzka->setRange(0, 100);
    PBZagruzka->setTextVisible(false);
    PBZagruzka->hide();
    layout->addWidget(PBZagruzka);
    layout->addStretch(1);

    // The indicator frames sit at positions of their own inside Panel2, which takes the width they need.
    Panel2 = new QWidget(panel);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    // The width stays 0 until ShowExperiment has placed the indicators and knows how much room
    // they take.
    Panel2->setFixedSize(0, 24);
    for (int n = 1; n <= 4; ++n) {
        auto* indicator = new TIndicatorFrm(Panel2);
        indicator->setObjectName(QStringLiteral("IndicatorFrm%1").arg(n));
        QAction* action = AKanal[static_cast<std::size_t>(n)];
        // A click triggers the same action as the Alt shortcut, so both ways of changing channel
        // run through AKanal1Execute.
        connect(indicator->Button, &QPushButton::clicked, action, &QAction::trigger);
        FIndicators[static_cast<std::size_t>(n)] = indicator;
    }
    layout->addWidget(Panel2, 0, Qt::AlignRight | Qt::AlignVCenter);
    return panel;
}

QWidget* TFormProsm::BuildHeaderPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("POpisDecoder"));
    panel->setFixedHeight(53);
    panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* grid = new QGridLayout(panel);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(4);

    LNExp = ValueLabel(60, panel);
    LComment = ValueLabel(401, panel);
    grid->addWidget(CaptionLabel(QStringLiteral("Эксперимент №"), panel), 0, 0);
    grid->addWidget(LNExp, 0, 1);
    grid->addWidget(LComment, 0, 2, 1, 5, Qt::AlignLeft);

    LZnData = ValueLabel(96, panel);
    LZnTStart = ValueLabel(70, panel);
    LZnTStop = ValueLabel(70, panel);
    LZnSkor = ValueLabel(50, panel);
    grid->addWidget(CaptionLabel(QStringLiteral("Дата"), panel), 1, 0);
    grid->addWidget(LZnData, 1, 1);
    grid->addWidget(CaptionLabel(QStringLiteral("Время начала"), panel), 1, 2);
    grid->addWidget(LZnTStart, 1, 3);
    grid->addWidget(CaptionLabel(QStringLiteral("Время конца"), panel), 1, 4);
    grid->addWidget(LZnTStop, 1, 5);
    grid->addWidget(CaptionLabel(QStringLiteral("Скорость записи"), panel), 1, 6);
    grid->addWidget(LZnSkor, 1, 7);
    // Column 8 holds nothing; it takes up the spare width so that the labels stay together on the
    // left.
    grid->setColumnStretch(8, 1);
    return panel;
}

void TFormProsm::BuildEventList() {
    SGSobitia = new QTableWidget(1, 1, this);
    SGSobitia->setObjectName(QStringLiteral("SGSobitia"));
    SGSobitia->setMinimumWidth(5);
    SGSobitia->setEditTriggers(QAbstractItemView::NoEditTriggers);
    SGSobitia->setSelectionBehavior(QAbstractItemView::SelectRows);
    SGSobitia->setSelectionMode(QAbstractItemView::SingleSelection);
    SGSobitia->verticalHeader()->hide();
    SGSobitia->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    SGSobitia->verticalHeader()->setDefaultSectionSize(EventRowHeight);
    SGSobitia->horizontalHeader()->setFixedHeight(EventRowHeight);
    SGSobitia->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SGSobitia->horizontalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: %1; }").arg(MintGreen));
    SGSobitia->setColumnWidth(0, 317);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(16);
    SGSobitia->setFont(font);
    // EventCell and SetEventCell treat the header as row 0, and SetEventCell uses this item
    // without a null test, so it must exist from the start.
    SGSobitia->setHorizontalHeaderItem(0, new QTableWidgetItem(QString()));
    // With a current cell from the start, the focus arriving later chooses no event by itself.
    SGSobitia->setCurrentCell(0, 0);
    // A new current row, by keyboard or mouse, selects its event; a click on the row that already was
    // the current one selects it again (the windows may have moved since).
    connect(SGSobitia, &QTableWidget::currentCellChanged, this, [this](int row) { EventCellChosen(row); });
    SGSobitia->viewport()->installEventFilter(new TPressWatch(SGSobitia, [this](QMouseEvent* press) {
        const int row = SGSobitia->rowAt(press->position().toPoint().y());
        // The press is seen before the table moves its current cell, so currentRow() is still the
        // old row. A press on another row stores -1 and is left to currentCellChanged; only a
        // press on the row already current is remembered. One click thus chooses its event once.
        FReclickedRow = row >= 0 && row == SGSobitia->currentRow() ? row : -1;
    }));
    connect(SGSobitia, &QTableWidget::cellClicked, this, [this](int row) {
        if (row == FReclickedRow)
            EventCellChosen(row);
        FReclickedRow = -1;
    });
}

// ---- event list ---------------------------------------------------------------------------------

// Row 0 of the list is its header; rows 1.. are the table's rows 0...
int TFormProsm::EventRowCount() const {
    // Counts the header as a row: a table with one row gives 2.
    return SGSobitia->rowCount() + 1;
}

void TFormProsm::SetEventRowCount(int rows) {
    // Rows that come and go move the current cell; that is no choice of the user's.
    const bool wasProgrammatic = std::exchange(FSelectingProgrammatically, true);
    // The smallest list is the header alone: a count of 0 or 1 leaves no table rows, and 2 leaves
    // one.
    SGSobitia->setRowCount(std::max(rows, 1) - 1);
    // The earlier value is put back instead of false, so a caller that had already set the flag
    // keeps it set.
    FSelectingProgrammatically = wasProgrammatic;
}

QString TFormProsm::EventCell(int row) const {
    const QTableWidgetItem* item =
        row == 0 ? SGSobitia->horizontalHeaderItem(0) : SGSobitia->item(row - 1, 0);
    return item ? item->text() : QString();
}

void TFormProsm::SetEventCell(int row, const QString& text) {
    if (row == 0) {
        SGSobitia->horizontalHeaderItem(0)->setText(text);
        return;
    }
    // Writes outside the list are ignored; the count includes the header, so the last valid row is
    // EventRowCount() - 1.
    if (row < 0 || row >= EventRowCount())
        return;
    // An existing item is reused. A new one is created only for an empty cell, and the table then
    // owns it.
    if (QTableWidgetItem* item = SGSobitia->item(row - 1, 0))
        item->setText(text);
    else
        SGSobitia->setItem(row - 1, 0, new QTableWidgetItem(text));
}

// Shows the current channel's event lines. Without a valid channel or a window for it the list
// stays as it is. Old texts are blanked first because the rows themselves are kept, and there may
// be more of them than new lines.
void TFormProsm::FillEventList() {
    if (FCurrentChannel < 1 || FCurrentChannel > 4)
        return;
    const TFKanalProsm* window = FChannelWindows[static_cast<std::size_t>(FCurrentChannel)];
    if (!window)
        return;
    for (int row = 1; row < EventRowCount(); ++row)
        SetEventCell(row, QString());
    SetEventCell(0, LoadUres(TUresId::EventList));
    // Each fill adds one row per line to the count it finds; only the experiment choice lowers it.
    const QStringList& lines = window->EventLines();
    // Row k + 1 must exist before it is written, so the list needs at least two rows at the start.
    // From a count of 2, three lines fill rows 1 to 3, raise the count to 5 and leave row 4 blank.
    for (int k = 0; k < lines.size(); ++k) {
        SetEventCell(k + 1, lines[k]);
        SetEventRowCount(EventRowCount() + 1);
        SetEventCell(EventRowCount() - 1, QString());
    }
    // After another experiment the list may be shorter than the remembered row: select its last row.
    const int row = std::min(FSelectedEventRow, EventRowCount() - 1);
    // A result below 1 means there is no event row to select, since row 0 is the header.
    if (row >= 1) {
        // The flag keeps this selection from passing through EventCellChosen and moving the
        // channel windows as if the user had chosen an event.
        FSelectingProgrammatically = true;
        SGSobitia->setCurrentCell(row - 1, 0);
        FSelectingProgrammatically = false;
    }
}

// Entry point for both table signals. A negative row means the table has no current cell; any
// other is shifted by one, from the table's numbering to the list's, where 0 is the header.
void TFormProsm::EventCellChosen(int tableRow) {
    if (FSelectingProgrammatically || tableRow < 0)
        return;
    Guarded(this, [&] { SGSobitiaSelectCell(tableRow + 1); });
}

// Moves every channel window that has this event to it, not only the current one. List row 3 is
// event index 2. Windows whose data could not be opened or that have fewer events are passed over.
void TFormProsm::SGSobitiaSelectCell(int row) {
    if (row <= 0)
        return;
    FSelectedEventRow = row;
    const int current = FCurrentChannel;
    for (int n = 1; n <= 4; ++n) {
        TFKanalProsm* window = FChannelWindows[static_cast<std::size_t>(n)];
        if (!window || window->DataOpenFailed() || window->EventCount() < row)
            continue;
        const auto& event = window->Event(row - 1);
        // RowIndex and BaseIndex count from the same origin; their difference is the position
        // handed to the window's table.
        window->PositionTable(event.RowIndex - window->BaseIndex());
        window->CenterOnTime(event.Time);
    }
    // Put back so that moving several windows leaves the current channel as it was, even if one of
    // them reports itself current through the host.
    FCurrentChannel = current;
}

// ---- progress -----------------------------------------------------------------------------------

void TFormProsm::StartProgress(int n) {
    // Each channel has a share of 100, and StepProgress adds 10, so ten steps fill one share.
    // Three channels give a range of 0 to 300.
    PBZagruzka->setRange(0, n * 100);
    PBZagruzka->setValue(0);
    LZagruzka->show();
    PBZagruzka->show();
}

void TFormProsm::StepProgress() {
    PBZagruzka->setValue(std::min(PBZagruzka->value() + ProgressStep, PBZagruzka->maximum()));
}

// Called once per finished channel, and by ShowExperiment for sensors that will not load. When the
// count reaches FSensorCount the bar disappears. TBNewObjClick sets the count back to 0 before
// each new experiment.
void TFormProsm::CountLoadedChannel() {
    ++FLoadedCount;
    if (FLoadedCount >= FSensorCount) {
        LZagruzka->hide();
        PBZagruzka->hide();
        TBNewObj->setVisible(true);
    }
}

// ---- experiment choice --------------------------------------------------------------------------

bool TFormProsm::AnyPassRunning() const {
    for (const TFKanalProsm* window : FChannelWindows) {
        if (window && window->LoadPassRunning())
            return true;
    }
    return false;
}

// Lets the user choose an experiment and replaces the shown one. Until the dialog is accepted
// nothing of the shown experiment is touched, so cancelling or a table that does not open leaves
// its windows as they are.
void TFormProsm::TBNewObjClick() {
    // A pass gives the event loop turns; destroying its window under it is not an option, so the choice
    // waits until the windows have loaded.
    if (AnyPassRunning())
        return;
    // Only the newest dialog is kept: each one holds the whole contents table.
    delete FSpisok;
    FSpisok = new TFSpisok(this, ContentsPath());
    const QString caption = LoadUres(TUresId::OpenFile);
    if (!FSpisok->TableExists()) {
        TMsgBox::Show(this, TMsgIcon::Error, caption,
                      FormatUres(TUresId::ExperimentFileNotFound, {FSpisok->TableName()}));
        delete FSpisok;
        // The pointer is cleared because the next call begins by deleting it; deleting null does
        // nothing.
        FSpisok = nullptr;
        return;
    }
    // Only archive errors get this message with the table's name. Other exceptions go on to the
    // Guarded call around this handler.
    try {
        FSpisok->OpenTable();
    } catch (const TArchiveError& error) {
        TMsgBox::Show(this, TMsgIcon::Error, caption,
                      FormatUres(TUresId::ErrorOpeningExperimentFile,
                                 {QString::fromStdString(error.what()), FSpisok->TableName()}));
        delete FSpisok;
        FSpisok = nullptr;
        return;
    }
    FSpisok->MoveLast();
    if (FSpisok->exec() != QDialog::Accepted)
        return;

    TBNewObj->setVisible(false);
    // Cuts the list back to the header and one blank row. This is the only place where it shrinks,
    // as FillEventList just adds rows.
    SetEventRowCount(2);
    SetEventCell(1, QString());
    // The old windows go before ShowExperiment fills the same slots; a pointer overwritten there
    // would leave its window open with nothing referring to it.
    CloseChannelWindows();
    // Must precede ShowExperiment, which may already count channels as loaded.
    FLoadedCount = 0;
    ShowExperiment();
    TBNewObj->setVisible(true);
}

void TFormProsm::CloseChannelWindows() {
    // Every slot is emptied before any window goes: deleting one activates another, and the activation
    // must find no window that is about to be deleted.
    std::vector<QWidget*> frames;
    // Taken by reference so that the slot itself can be emptied.
    for (TFKanalProsm*& window : FChannelWindows) {
        if (!window)
            continue;
        // The layout is stored while the window still exists and sits in its frame.
        window->StoreLayout();
        // The parent is the MDI frame made by AddChannelWindow. Deleting the frame also deletes
        // the channel window inside it.
        frames.push_back(window->parentWidget());
        window = nullptr;
    }
    for (QWidget* frame : frames)
        delete frame;
}

void TFormProsm::ShowExperiment() {
    FSensorCount = _Stroka.KolDatch;
    bool isNumber = false;
    // Blanks around the stored text are trimmed off before it is parsed as an integer.
    const int rate = _Stroka.SkorostZap.trimmed().toInt(&isNumber);
    if (!isNumber) {
        TMsgBox::ShowError(this, FormatUres(TUresId::NotAnInteger, {_Stroka.SkorostZap}));
        return;
    }
    // Set before the channel windows are created, since they can ask for it through their host.
    FRecordingRate = rate;

    LNExp->setText(_Stroka.NumberExp);
    LComment->setText(_Stroka.CommentExp);
    LZnData->setText(QLocale::system().toString(_Stroka.DateStart, QLocale::ShortFormat));
    LZnTStart->setText(_Stroka.TimeStart);
    LZnTStop->setText(_Stroka.TimeStop);
    LZnSkor->setText(_Stroka.SkorostZap);
    SetEventCell(0, LoadUres(TUresId::EventList));
    // All four are hidden first, because the new experiment may use fewer slots than the one
    // before.
    for (int n = 1; n <= 4; ++n)
        FIndicators[static_cast<std::size_t>(n)]->hide();
    // The bar is set up before any window exists, so that steps reported during loading find the
    // right range.
    StartProgress(FSensorCount);

    int x = 0;
    for (int n = 1; n <= 4; ++n) {
        // A slot without graphs gets neither a window nor an indicator and takes no room in the
        // row. If slots 1 and 3 are used, their indicators stand at 0 and 60, and the panel
        // becomes 120 wide.
        if (_Stroka.Sensor(n).KolGraf == 0)
            continue;
        CreateChannelWindow(n);
        // With a single sensor there is no channel to switch to, so no indicator is shown and the
        // panel's width stays 0.
        if (FSensorCount != 1) {
            TIndicatorFrm* indicator = FIndicators[static_cast<std::size_t>(n)];
            indicator->move(x, 0);
            indicator->show();
            indicator->SetChannelNumber(n);
            x += IndicatorSpacing;
        }
    }
    Panel2->setFixedWidth(x);

    // Slots that will never finish a pass (no window, or a window that could not open its data) count
    // as loaded, so that the bar goes away once the others have loaded.
    int loading = 0;
    // With three sensors and one window that failed to open its data, `loading` is 2. One channel
    // is counted at once, and the bar goes when the other two have reported.
    for (const TFKanalProsm* window : FChannelWindows)
        loading += window && !window->DataOpenFailed() ? 1 : 0;
    for (int i = loading; i < FSensorCount; ++i)
        CountLoadedChannel();
}

// Each slot is guarded by itself: if one window's constructor throws, the error is shown, that
// slot stays empty and the remaining slots are still built.
void TFormProsm::CreateChannelWindow([[maybe_unused]] int slot) {
    Guarded(this, [&] {
        auto* window = new TFKanalProsm(std::make_shared<TFormProsmHost>(this), _Stroka, slot);
        // Stored before the window is added, because showing it activates it, and
        // SubWindowActivated finds the window by searching these slots.
        FChannelWindows[static_cast<std::size_t>(slot)] = window;
        AddChannelWindow(window);
    });
}

namespace {

// The close box of a channel window minimizes it; the main window alone destroys channel windows.
class TMinimizeOnClose : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Close) {
            // Ignoring the event tells the caller that the close was refused, and returning true
            // keeps it from reaching the frame. Deleting a frame sends no close event, so
            // CloseChannelWindows is not held up by this filter.
            event->ignore();
            static_cast<QWidget*>(watched)->showMinimized();
            return true;
        }
        return false;
    }
};

} // namespace

QMdiSubWindow* TFormProsm::AddChannelWindow(QWidget* window) {
    // The size is read before the window is put into a frame, which may lay it out anew; the frame
    // then gets that size.
    const QSize size = window->size();
    QMdiSubWindow* sub = MdiArea->addSubWindow(window);
    sub->resize(size);
    // The filter is a child of the frame and is destroyed with it.
    sub->installEventFilter(new TMinimizeOnClose(sub));
    const QSize area = MdiArea->viewport()->size();
    // Centres the frame: 400 wide in an area of 600, it starts at 100. A frame larger than the
    // area starts at 0, so its title bar stays in view.
    sub->move(std::max(0, (area.width() - sub->width()) / 2),
              std::max(0, (area.height() - sub->height()) / 2));
    sub->show();
    return sub;
}

void TFormProsm::SubWindowActivated([[maybe_unused]] QMdiSubWindow* sub) {
    // The MDI area also sends this signal with null, when no window is active any more.
    if (!sub)
        return;
    for (TFKanalProsm* window : FChannelWindows) {
        if (window && window->parentWidget() == sub)
            window->FormActivate();
    }
}

// ---- channel actions and arrangements -----------------------------------------------------------

void TFormProsm::AKanal1Execute(QAction* action) {
    // The caption set in BuildActions is the channel number; text that is not a number gives 0 and
    // is rejected by the range test.
    const int n = action->text().toInt();
    if (n < 1 || n > 4)
        return;
    TFKanalProsm* window = FChannelWindows[static_cast<std::size_t>(n)];
    if (!window)
        return;
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) {
        sub->raise();
        MdiArea->setActiveSubWindow(sub);
    }
    // Set here and not left to the activation, because a window that is already active sends no
    // activation signal. FillEventList reads this value, so it has to be set first.
    FCurrentChannel = n;
    FillEventList();
}

void TFormProsm::AWindowMaximizedExecute() {
    if (FCurrentChannel < 1 || FCurrentChannel > 4)
        return;
    // The frame is maximized, not the channel window inside it.
    if (TFKanalProsm* window = FChannelWindows[static_cast<std::size_t>(FCurrentChannel)])
        window->parentWidget()->showMaximized();
}

// Side by side (Qt::Horizontal) or one above the other (Qt::Vertical), sharing the MDI area equally;
// minimized windows keep their place.
void TFormProsm::TileWindows(Qt::Orientation orientation) {
    QList<QMdiSubWindow*> windows;
    for (QMdiSubWindow* sub : MdiArea->subWindowList()) {
        if (sub->isVisible() && !sub->isMinimized())
            windows.append(sub);
    }
    if (windows.isEmpty())
        return;
    const QSize area = MdiArea->viewport()->size();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow* sub = windows[i];
        // Taken out of the maximized state first, so that the geometry below applies to a normal
        // window.
        if (sub->isMaximized())
            sub->showNormal();
        if (orientation == Qt::Horizontal) {
            // Each edge is computed from the whole width, so rounding leaves neither gaps nor
            // overlap. An area of 1000 with three windows puts the edges at 0, 333, 666 and 1000,
            // and the last window is one pixel wider.
            const int left = area.width() * i / count;
            sub->setGeometry(left, 0, area.width() * (i + 1) / count - left, area.height());
        } else {
            const int top = area.height() * i / count;
            sub->setGeometry(0, top, area.width(), area.height() * (i + 1) / count - top);
        }
    }
}

int TFormProsm::SplitterLeft() const {
    // Handle 1 lies between the MDI area and the list; handle 0 exists in every QSplitter but is
    // hidden.
    return SplitterRight->handle(1)->geometry().x();
}

// Keeps normal windows 4 pixels clear of the splitter. With the splitter at 600, a window at 100
// that is 550 wide ends at 650 and is cut to 496, ending at 596. FLastSplitterLeft must still hold
// the previous position here, so callers update it afterwards.
void TFormProsm::FitChannelWindows() {
    const int s = SplitterLeft();
    for (QMdiSubWindow* sub : MdiArea->subWindowList()) {
        if (sub->isMinimized() || sub->isMaximized())
            continue;
        const QRect frame = sub->geometry();
        if (frame.left() + frame.width() > s - 4)
            sub->resize(s - frame.left() - 4, frame.height());
        // A window docked to the splitter's previous position follows it in both directions.
        if (sub->geometry().left() + sub->width() == FLastSplitterLeft - 4)
            sub->resize(s - frame.left() - 4, frame.height());
    }
}

void TFormProsm::SplitterRightMoved() {
    const int s = SplitterLeft();
    if (s != FLastSplitterLeft) {
        FitChannelWindows();
        FLastSplitterLeft = s;
    }
}

void TFormProsm::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    FitChannelWindows();
    FLastSplitterLeft = SplitterLeft();
}

// ---- start and close ----------------------------------------------------------------------------

void TFormProsm::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events come again, for example when the window is restored, but the start must run
    // once. It is posted because the constructor calls show(), and the dialog should open from the
    // event loop, not inside the constructor.
    if (!FShownOnce) {
        FShownOnce = true;
        PostWindowMessage(this, WM_DEFERRED_START);
    }
}

bool TFormProsm::event(QEvent* event) {
    if (event->type() == TWindowMessage::EventType()) {
        if (static_cast<TWindowMessage*>(event)->Message == WM_DEFERRED_START)
            Guarded(this, [this] { DeferredStart(); });
        // Every message of this event type ends here, including those with another message number.
        return true;
    }
    return QMainWindow::event(event);
}

// The order matters. The names are loaded before any channel window can ask for them, and the
// layout is restored before windows are placed in it. TBNewObjClick comes last because its dialog
// does not return until it is closed.
void TFormProsm::DeferredStart() {
    if (!FStartup.StartupOk)
        return;
    FQuantityNames[0] = LoadUres(TUresId::Torque);
    FQuantityNames[1] = LoadUres(TUresId::Force);
    FQuantityNames[2] = LoadUres(TUresId::Masse);
    LoadMainLayout();
    // Records the restored splitter position, so that the next move compares docked windows with
    // the right edge.
    FLastSplitterLeft = SplitterLeft();
    TBNewObjClick();
}

void TFormProsm::closeEvent(QCloseEvent* event) {
    Guarded(this, [this] {
        SaveMainLayout();
        for (TFKanalProsm* window : FChannelWindows) {
            if (window)
                window->StoreLayout();
        }
    });
    // Outside the guard, so the window closes even when storing the layout has failed with an
    // error message.
    event->accept();
}

void TFormProsm::SetEventListWidth(int width) {
    const int total = SplitterRight->width() - SplitterRight->handleWidth();
    // The inner maximum keeps the upper bound from falling below the lower one, for which
    // std::clamp is undefined. In a splitter 838 wide the list may take 5 to 835 pixels.
    width = std::clamp(width, SGSobitia->minimumWidth(), std::max(total, SGSobitia->minimumWidth()));
    SplitterRight->setSizes({total - width, width});
}

void TFormProsm::LoadMainLayout() {
    TSettingsStore store(TRootKey::CurrentUser);
    // No stored layout is a normal case, as on a first run, and passes without a message; a key
    // that exists but cannot be opened gives a warning.
    if (!store.KeyExists(LayoutKey))
        return;
    if (!store.OpenKeyReadOnly(LayoutKey)) {
        TMsgBox::Show(this, TMsgIcon::Warning, windowTitle(), LoadUres(TUresId::CantOpenRegistry));
        return;
    }
    // Applied first, because the stored position and size are used only if the window ends up in
    // the normal state.
    if (store.ValueExists("WindowState"))
        setWindowState(WindowStateFromStored(store.ReadInteger("WindowState")));
    if (StoredWindowState(*this) == 0) {
        // Starts from the current geometry, so a value missing in the store leaves that side
        // unchanged. moveLeft and moveTop shift the rectangle without changing its size.
        QRect frame(pos(), size());
        if (store.ValueExists("Left"))
            frame.moveLeft(store.ReadInteger("Left"));
        if (store.ValueExists("Top"))
            frame.moveTop(store.ReadInteger("Top"));
        if (store.ValueExists("Width"))
            frame.setWidth(store.ReadInteger("Width"));
        if (store.ValueExists("Height"))
            frame.setHeight(store.ReadInteger("Height"));
        move(frame.topLeft());
        resize(frame.size());
    }
    // Comes after the window's size, because SetEventListWidth limits the width to what the
    // splitter offers at that moment.
    if (store.ValueExists("SGSobitiaWidth"))
        SetEventListWidth(store.ReadInteger("SGSobitiaWidth"));
    store.CloseKey();
}

void TFormProsm::SaveMainLayout() {
    TSettingsStore store(TRootKey::CurrentUser);
    if (!store.OpenKey(LayoutKey, true)) {
        TMsgBox::Show(this, TMsgIcon::Warning, windowTitle(), LoadUres(TUresId::CantOpenRegistry));
        return;
    }
    const int state = StoredWindowState(*this);
    // Written in every state. When the window is minimized or maximized, the values below keep
    // what an earlier normal close stored.
    store.WriteInteger("WindowState", state);
    // Position, size and the list's width are remembered from the normal state only.
    if (state == 0) {
        store.WriteInteger("Left", x());
        store.WriteInteger("Top", y());
        store.WriteInteger("Width", width());
        store.WriteInteger("Height", height());
        store.WriteInteger("SGSobitiaWidth", SGSobitia->width());
    }
    store.CloseKey();
}
