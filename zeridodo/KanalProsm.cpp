/*
 * Runs one channel's window: a grid of measurement rows beside a chart of the same rows, kept in
 * step with each other. Construction reads the event list, opens the data table and prepares both
 * views; if either file fails, the window stays empty and no load is started. The first show posts
 * a message back to the window, which restores the stored layout and plots every eighth row; the
 * density button then adds the rows between in further passes. A change of the grid's current row
 * moves the chart cursor, while a posted time moves the grid. Passes pump events, so the window
 * may be gone when one returns, and callers check for that.
 */
#include "KanalProsm.h"

#include "Archiveerror.h"
#include "Archivenames.h"
#include "Channeltools.h"
#include "Chartcursor.h"
#include "Cp1251.h"
#include "Datatable.h"
#include "Datatablemodel.h"
#include "Eventline.h"
#include "Freedmemory.h"
#include "GrafikFrm.h"
#include "Loadpass.h"
#include "Msgbox.h"
#include "Settingsstore.h"
#include "Ures.h"
#include "Windowmessage.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QSplitter>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// The slot number is appended to this, so each slot keeps its own layout: slot 2 uses the key
// ending in Kanal2.
const std::string LayoutKeyStem = "Software\\Arventa\\Dynavel_Zeridodo\\Kanal";
// Rows that a damaged data table left unreadable; the viewer's own text, with the count and the file.
const char* const MissingFieldText = "В описании полей нет поля %1";
const char* const UnreadRowsText = "Часть строк файла с данными не прочитана (%1).\r\nФайл: %2";

QString FromArchive(const std::string& bytes) {
    return QString::fromStdString(TCp1251::ToUtf8(bytes));
}

// The toolkit's window states as the settings store keeps them.
int StoredState(const QWidget* window) {
    // Minimized is tested first, so a window that carries both states is stored as 1.
    if (window->isMinimized())
        return 1;
    if (window->isMaximized())
        return 2;
    return 0;
}

// Values other than 1 and 2 mean the normal state. A window that is already normal is left
// untouched.
void ApplyStoredState(QWidget* window, int state) {
    if (state == 1)
        window->showMinimized();
    else if (state == 2)
        window->showMaximized();
    else if (window->isMinimized() || window->isMaximized())
        window->showNormal();
}

} // namespace

// The scale code is the identifier's third character read as one hexadecimal digit, so it lies
// between 0 and 15: "12A4" gives 10. A shorter identifier or a character that is no such digit
// gives 0.
int ScaleCodeOf(const QString& sensorId) {
    if (sensorId.size() < 3)
        return 0;
    bool ok = false;
    const int code = QString(sensorId[2]).toInt(&ok, 16);
    return ok ? code : 0;
}

// BuildLayout has to run first, because Construct fills the grid and the chart frame created
// there. Construct can throw, and the exception then leaves this constructor.
TFKanalProsm::TFKanalProsm(std::shared_ptr<TChannelHost> host, const TStroka& stroka, int slot,
                           QWidget* parent)
    : QWidget(parent), FHost(std::move(host)), FSlot(slot) {
    BuildLayout();
    Construct(stroka);
}

// The table is a member and is destroyed before QWidget deletes its child widgets, so without this
// step the grid would outlive the data behind its model.
TFKanalProsm::~TFKanalProsm() {
    // The grid's model reads the table; let the grid go first.
    if (DBGrid1)
        DBGrid1->setModel(nullptr);
}

// ---- layout ----------------------------------------------------------------------------------------

void TFKanalProsm::BuildLayout() {
    setObjectName(QStringLiteral("FKanalProsm"));
    resize(889, 530);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Horizontal, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    // The panes change size only when the handle is released, so a drag does not lay out the chart
    // again at every mouse move.
    Splitter1->setOpaqueResize(false);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->setStyleSheet(QStringLiteral("QSplitter::handle { background: blue; }"));
    layout->addWidget(Splitter1);

    PTable = new QWidget(Splitter1);
    PTable->setObjectName(QStringLiteral("PTable"));
    PTable->setMinimumWidth(5);
    auto* table = new QVBoxLayout(PTable);
    table->setContentsMargins(0, 0, 0, 0);
    table->setSpacing(1);
    Label1 = new QLabel(QStringLiteral("Данные измерений"), PTable);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setStyleSheet(QStringLiteral("color: blue; font-weight: bold;"));
    table->addWidget(Label1);
    DBGrid1 = new QTableView(PTable);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    DBGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBGrid1->setShowGrid(true);
    DBGrid1->setWordWrap(false);
    // The selection stays as visible without the focus as with it.
    QPalette palette = DBGrid1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight,
                     palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    DBGrid1->setPalette(palette);
    DBGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBGrid1->verticalHeader()->setDefaultSectionSize(DBGrid1->fontMetrics().height() + 4);
    DBGrid1->verticalHeader()->setFixedWidth(14);
    DBGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Lets eventFilter see the grid's key presses before the grid handles them.
    DBGrid1->installEventFilter(this);
    table->addWidget(DBGrid1, 1);
    DBNavigator1 = BuildNavigator();
    table->addWidget(DBNavigator1);

    FrameGrafik1 = new TFrameGrafik(this);
    Splitter1->addWidget(FrameGrafik1);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    // The initial width of 889 pixels is split into 233 for the table, 3 for the handle and 653
    // for the chart. The stretch factors give later growth to the chart alone.
    Splitter1->setSizes({233, 889 - 233 - 3});

    APlotnost =
        new QAction(TFrameGrafik::Image(17), QStringLiteral("Увеличить плотность графиков датчика"), this);
    APlotnost->setToolTip(QStringLiteral("Увеличить плотность графиков датчика"));
    connect(APlotnost, &QAction::triggered, this, &TFKanalProsm::APlotnostExecute);
    FrameGrafik1->TBPlotnost->setDefaultAction(APlotnost);
    // The button stays hidden until DeferredLoad has finished the first pass, since there is
    // nothing to make denser before that.
    FrameGrafik1->TBPlotnost->setVisible(false);
    // The second cursor's keys act from the grid as well as from the chart.
    addActions({FrameGrafik1->Cursor()->ASecondCursor, FrameGrafik1->Cursor()->ARemoveSecondCursor});
}

// The four buttons share one handler and differ only in the target number it captures, which
// indexes the list of destination rows.
QWidget* TFKanalProsm::BuildNavigator() {
    auto* navigator = new QWidget(PTable);
    navigator->setObjectName(QStringLiteral("DBNavigator1"));
    auto* row = new QHBoxLayout(navigator);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    struct TButton {
        const char* Name;
        QStyle::StandardPixmap Icon;
        const char* Hint;
        int Target; // 0 first, 1 previous, 2 next, 3 last
    };
    const TButton buttons[] = {
        {"First", QStyle::SP_MediaSkipBackward, "Перемещение к первой записи (Ctrl+Home)", 0},
        {"Prior", QStyle::SP_MediaSeekBackward, "Перемещение к предыдущей записи", 1},
        {"Next", QStyle::SP_MediaSeekForward, "Перемещение к следующей записи", 2},
        {"Last", QStyle::SP_MediaSkipForward, "Перемещение к последней записи (Ctrl+End)", 3},
    };
    for (const TButton& b : buttons) {
        auto* button = new QToolButton(navigator);
        button->setObjectName(QString::fromUtf8(b.Name));
        button->setIcon(style()->standardIcon(b.Icon));
        button->setToolTip(QString::fromUtf8(b.Hint));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        const int target = b.Target;
        // The destinations are worked out at each click, then the chosen one is clamped to the
        // table. With 10 rows and row 9 current, Next asks for 10 and stays on 9. Without rows
        // `last` is -1; raising the upper bound to 0 keeps it from falling below the lower one,
        // which std::clamp does not allow.
        connect(button, &QToolButton::clicked, this, [this, target] {
            const int last = static_cast<int>(RecordCount()) - 1;
            const int rows[] = {0, CurrentRow() - 1, CurrentRow() + 1, last};
            GoToRow(std::clamp(rows[target], 0, std::max(last, 0)));
        });
        row->addWidget(button);
    }
    return navigator;
}

// ---- construction ----------------------------------------------------------------------------------

void TFKanalProsm::Construct(const TStroka& stroka) {
    const TSensorEntry& sensor = stroka.Sensor(FSlot);
    setWindowTitle(FormatUres(TUresId::DynavelID, {QString::number(FSlot), sensor.IDDatch, sensor.TipDatch}));
    FScaleCode = ScaleCodeOf(sensor.IDDatch);
    FGraphCount = sensor.KolGraf;
    // LoadPass multiplies its step time by this factor, so a stored zero would give a pass no time
    // between its rows.
    FAveragingFactor = std::max(sensor.AverFactor, 1);
    FDirectory = QString::fromStdString(
        TArchiveNames::FromStored(FHost->ArchiveDir().toStdString(), stroka.ImDirData.toStdString()));
    // Raised before the first step that can fail and lowered only when the table is open and the
    // quantity kind is known. Every early return therefore leaves it set, and showEvent then
    // starts no load.
    FDataOpenFailed = true;
    if (!ReadEvents())
        return;
    FDataPath = QString::fromStdString(
        TArchiveNames::Join(FDirectory.toStdString(), TArchiveNames::DataTableFile(FSlot)));
    if (!OpenTable())
        return;
    // The quantity kind is the identifier's first digit.
    const QString kindText = sensor.IDDatch.left(1);
    bool ok = false;
    const int kind = kindText.toInt(&ok, 10);
    // An empty identifier ends here too, as an empty text is not a number. The flag is still
    // raised at this point.
    if (!ok || kind < 0)
        throw std::runtime_error(FormatUres(TUresId::NotAnInteger, {kindText}).toStdString());
    FDataOpenFailed = false;
    SetupColumns(kind);
    SetupChart(sensor, kind);
    // Created last, so the grid and the chart are already set up when the tools receive this
    // window.
    FTools = new TChannelTools(this, FDirectory, sensor, FHost->RecordingRate());
}

// Returns false only if the list is absent or cannot be read as a whole. Single lines that fail to
// parse are reported below, but the channel still opens.
bool TFKanalProsm::ReadEvents() {
    const std::string path =
        TArchiveNames::Join(FDirectory.toStdString(), TArchiveNames::EventListFile(FSlot));
    if (!QFileInfo::exists(QString::fromStdString(path))) {
        TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Error, LoadUres(TUresId::ReadEventList),
                      LoadUres(TUresId::EventFileNotFound));
        return false;
    }
    try {
        for (const std::string& line : TEventLine::ReadList(path))
            FEventLines << FromArchive(line);
    } catch (const TArchiveError& error) {
        TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Error, LoadUres(TUresId::ReadEventList),
                      QString::fromStdString(error.what()));
        return false;
    }
    // One row more than there are lines, because event k goes to row k + 1 and the first event
    // lands in row 1. The loop below relies on event k belonging to line k.
    FHost->SetEventRowCount(FEventLines.size() + 1);
    FEvents.Parse(FEventLines, FHost->RecordingRate(), FAveragingFactor);
    for (int k = 0; k < FEvents.Count(); ++k)
        if (FEvents.Event(k).Named)
            FHost->SetEventCell(k + 1, FEventLines[k]);
    // A line without a readable number is listed but places nothing; say which.
    if (!FEvents.Errors().isEmpty())
        TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Error, LoadUres(TUresId::ReadEventList),
                      FEvents.Errors().join(QStringLiteral("\r\n")));
    return true;
}

// A missing field and an exception both end as text in `reason`, so one message serves both.
bool TFKanalProsm::OpenTable() {
    if (!QFileInfo::exists(FDataPath)) {
        TMsgBox::Show(FHost->HostWindow(), TMsgIcon::None, LoadUres(TUresId::OpenFile),
                      LoadUres(TUresId::DataFileNotFound) + FDataPath);
        return false;
    }
    QString reason;
    try {
        FTable = std::make_unique<TDataTable>(FDataPath.toStdString());
        reason = MissingField(*FTable);
    } catch (const std::exception& error) {
        // An archive error offers its problem as a separate text, which goes into the message
        // together with the path; other exceptions have only what().
        const auto* archive = dynamic_cast<const TArchiveError*>(&error);
        reason = QString::fromStdString(archive ? archive->Problem() : error.what());
    }
    if (reason.isEmpty())
        return true;
    // A table that opened but lacks a field is let go again. RecordCount then gives 0 and LoadPass
    // returns at once.
    FTable.reset();
    TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Error, LoadUres(TUresId::OpenFile),
                  FormatUres(TUresId::ErrorOpeningDataFile, {reason, FDataPath}));
    return false;
}

// Returns the message for the first required field that is absent, or an empty string when both
// are there. The other columns are not checked, so SetupColumns may get a negative index for them.
QString TFKanalProsm::MissingField(const TDataTable& table) {
    // The chart and the passes place every row by its time and plot the fields from BaseValue on.
    for (const char* name : {"Time", "BaseValue"})
        if (table.FieldIndex(name) < 0)
            return QString::fromUtf8(MissingFieldText).arg(QLatin1String(name));
    return {};
}

void TFKanalProsm::SetupColumns(int quantityKind) {
    // A channel with more than one graph gets six columns, with speed and power after the torque;
    // a channel with one graph gets four, and its value column is titled after the quantity kind.
    const bool three = FGraphCount > 1;
    std::vector<TDataTableModel::TColumn> columns;
    auto add = [&](const char* field, int width, const QString& title, bool right) {
        columns.push_back({FTable->FieldIndex(field), width, title, right});
    };
    add("Time", 8, LoadUres(TUresId::Time), true);
    add("BaseValue", 8, three ? LoadUres(TUresId::Torque1) : FHost->QuantityName(quantityKind), true);
    if (three) {
        add("Speed", 8, LoadUres(TUresId::Speed1), true);
        add("Power", 9, LoadUres(TUresId::Power), true);
    }
    add("Temperature", 5, QStringLiteral("T °C"), true);
    add("Event", 10, LoadUres(TUresId::Event), false);
    FModel = new TDataTableModel(*FTable, std::move(columns), this);
    DBGrid1->setModel(FModel);
    // Display widths count characters; digits are the widest the numeric columns hold.
    const int character = DBGrid1->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    // One spare character and 8 pixels are added to each width: 8 characters with 7-pixel digits
    // give (8 + 1) * 7 + 8 = 71 pixels.
    for (int c = 0; c < static_cast<int>(FModel->Columns().size()); ++c)
        DBGrid1->setColumnWidth(c, (FModel->Columns()[static_cast<size_t>(c)].Width + 1) * character + 8);
    // This must follow setModel, which gives the view a new selection model; a connection made
    // earlier would stay with the old one. Keys, mouse clicks and GoToRow all reach the chart
    // cursor through this signal.
    connect(DBGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) {
                FModel->SetCurrentRow(current.row());
                ShowCursorAt(current.row());
            });
    // Comes after the connection so that the cursor is placed on the first row as well.
    GoToRow(0);
}

void TFKanalProsm::SetupChart(const TSensorEntry& sensor, int quantityKind) {
    QStringList names;
    for (int k = 0; k < 7; ++k)
        names << FHost->QuantityName(k);
    FrameGrafik1->SetQuantityNames(names);
    // The chart starts at the first row's time. With an empty table or an unreadable first row it
    // starts at 0.
    double start = 0;
    std::string first;
    if (RecordCount() > 0 && FTable->ReadRow(0, first))
        FTable->FieldValue(first.data(), FTable->FieldIndex("Time"), start);
    // The axis maxima get a tenth of headroom above the sensor's own: a maximum of 200 gives an
    // axis up to 220.
    FrameGrafik1->SetupChart(static_cast<uint8_t>(quantityKind), start, sensor.MaxTime, sensor.MaxBase * 1.1,
                             sensor.MaxSpeed * 1.1, sensor.MaxPower * 1.1, sensor.NBaseVal, FScaleCode,
                             sensor.MaxDopustBase);
    // Room is taken for the whole table, not for the first pass alone, because the later passes
    // add their points to the same lines.
    FrameGrafik1->ReservePoints(static_cast<qsizetype>(RecordCount()));
}

int64_t TFKanalProsm::RecordCount() const {
    return FTable ? FTable->RowCount() : 0;
}

// ---- messages and activation -----------------------------------------------------------------------

void TFKanalProsm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The load is posted rather than called, so this event can finish before the long pass begins.
    // Showing the window again later does not load it a second time.
    if (!FShownOnce && !FDataOpenFailed)
        PostWindowMessage(this, WM_DEFERRED_START);
    FShownOnce = true;
}

bool TFKanalProsm::event(QEvent* event) {
    // Only the program's own message type is handled here, which also makes the cast below valid.
    // A message with an unknown number is accepted and dropped.
    if (event->type() != TWindowMessage::EventType())
        return QWidget::event(event);
    const auto* message = static_cast<TWindowMessage*>(event);
    switch (message->Message) {
    case WM_DEFERRED_START:
        DeferredLoad();
        break;
    case WM_FRAME_LAYOUT:
        FrameGrafik1->ApplyAxisLayout();
        break;
    case WM_FRAME_TIME: {
        // The time arrives as the bit pattern of a double, upper half in Second and lower half in
        // First, and the sender must split it the same way. For 1.0 Second is 0x3FF00000 and First
        // is 0. Copying the bits keeps the exact value, where a numeric conversion would change
        // it.
        const uint64_t bits = (uint64_t(message->Second) << 32) | message->First;
        double time = 0;
        std::memcpy(&time, &bits, sizeof time);
        TimeToRow(time);
        break;
    }
    default:
        break;
    }
    return true;
}

bool TFKanalProsm::eventFilter(QObject* watched, QEvent* event) {
    // The grid knows only the rows it has been near; Ctrl+End still goes to the table's last row.
    if (watched == DBGrid1 && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_End && (key->modifiers() & Qt::ControlModifier) && RecordCount() > 0) {
            // The count is held to the largest int before 1 is taken off, because grid rows are
            // ints: 1000 rows give row 999. Returning true keeps the grid from handling the key as
            // well.
            GoToRow(static_cast<int>(std::min<int64_t>(RecordCount(), std::numeric_limits<int>::max()) - 1));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFKanalProsm::DeferredLoad() {
    // This pointer turns null if the window is destroyed while LoadPass pumps events. No member
    // may be touched after that.
    QPointer<TFKanalProsm> self(this);
    LoadLayout();
    LoadPass(0, 8);
    if (!self)
        return;
    // Rows 0, 8, 16 and so on are plotted now. A step other than 0 also tells APlotnostExecute
    // that rows are left to add.
    FDensityStep = 8;
    FrameGrafik1->ShowDensityButton();
    FrameGrafik1->ChartTitle()->setText(LoadUres(TUresId::Chart1Title));
    DBGrid1->setFocus();
}

void TFKanalProsm::FormActivate() {
    FHost->SetCurrentChannel(FSlot);
    FHost->FillEventList();
}

// Within an MDI area isActiveWindow holds for every child of the active main window, so the area
// is asked which child is active. Outside one, the ordinary test is enough.
bool TFKanalProsm::IsActiveChild() const {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub->mdiArea() && sub->mdiArea()->activeSubWindow() == sub;
    return isActiveWindow();
}

// ---- table position --------------------------------------------------------------------------------

int TFKanalProsm::CurrentRow() const {
    // No current row counts as row 0, so the navigator works from the top of the table in that
    // case.
    const QModelIndex current = DBGrid1->currentIndex();
    return current.isValid() ? current.row() : 0;
}

// The row is not checked against the table, so callers bring it into range first. Without a model
// or rows nothing happens.
void TFKanalProsm::GoToRow(int row) {
    if (!FModel || RecordCount() == 0)
        return;
    // The model knows only the rows it has been near, so a distant row has to be made known before
    // an index is built for it.
    FModel->EnsureRow(row);
    const QModelIndex index = FModel->index(row, 0);
    DBGrid1->setCurrentIndex(index);
    DBGrid1->selectRow(row);
    DBGrid1->scrollTo(index, QAbstractItemView::PositionAtCenter);
}

void TFKanalProsm::ShowCursorAt(int row) {
    TChartCursor* cursor = FrameGrafik1->Cursor();
    std::string bytes;
    TChartCursor::TSample sample;
    // The row is -1 when the grid has no current row. That, an unreadable row or a missing time
    // removes the cursor instead of leaving it at an old place.
    if (!FTable || row < 0 || !FTable->ReadRow(row, bytes) ||
        !FTable->FieldValue(bytes.data(), FTable->FieldIndex("Time"), sample.Time)) {
        cursor->SetCursor(std::nullopt);
        return;
    }
    // The graphs are read by position: graph 0 from BaseValue and graphs 1 and 2 from the two
    // fields after it, so the field order in the table matters. A value that cannot be read is
    // left unset and the others still show.
    const int base = FTable->FieldIndex("BaseValue");
    for (int g = 0; g < std::min(FGraphCount, int(TFrameGrafik::GraphSlots)); ++g) {
        double value = 0;
        if (FTable->FieldValue(bytes.data(), base + g, value))
            sample.Values[size_t(g)] = value;
    }
    cursor->SetCursor(sample);
}

std::optional<std::pair<double, double>> TFKanalProsm::CursorRange() const {
    return FrameGrafik1->Cursor()->Range();
}

// Brings any row number into the table. With 100 rows, 250 goes to row 99, 40 stays 40, and -1
// goes to row 0.
void TFKanalProsm::PositionTable(int d) {
    const int64_t count = RecordCount();
    int row = 0;
    if (d >= count - 1)
        row = static_cast<int>(std::max<int64_t>(count - 1, 0));
    else if (d > 0)
        row = d;
    GoToRow(row);
    // A window in the background moves its row but does not take the focus from the active one.
    if (IsActiveChild())
        DBGrid1->setFocus();
}

void TFKanalProsm::TimeToRow(double t) {
    const int row = FEvents.TimeToRow(t, FHost->RecordingRate(), FAveragingFactor);
    // A result of -1 with fewer than two events leaves the grid where it is. With two or more
    // events it is passed on, and PositionTable turns it into the first row.
    if (row != -1 || FEvents.Count() >= 2)
        PositionTable(row);
}

void TFKanalProsm::CenterOnTime(double t) {
    FrameGrafik1->CenterOnTime(t);
}

// ---- loading ---------------------------------------------------------------------------------------

void TFKanalProsm::LoadPass(int offset, int step) {
    // The flag keeps a second pass from starting inside this one, since processEvents below can
    // deliver a click or a posted message in the middle of it.
    if (!FTable || FPassRunning || step <= 0)
        return;
    QPointer<TFKanalProsm> self(this);
    FPassRunning = true;
    APlotnost->setEnabled(false);
    // Both views stay hidden until the pass is complete, so no half-filled picture is shown.
    DBGrid1->hide();
    FrameGrafik1->Chart1->hide();
    TLoadPass::TSettings settings;
    settings.offset = offset;
    settings.step = step;
    settings.graphs = std::min(FGraphCount, int(TFrameGrafik::GraphSlots));
    // This is the time between neighbouring rows of the pass: step 8, factor 2 and a rate of 100
    // give 0.16. The rate is held to at least 1 to avoid a division by zero.
    settings.stepTime = double(step) * FAveragingFactor / std::max(FHost->RecordingRate(), 1);
    // Only the pass that starts at row 0 sets event markers, so the later passes do not add them
    // again.
    settings.marksEvents = offset == 0;
    settings.startTime = FrameGrafik1->StartTime();
    // The first pass skips rows: its picture shows what lies between its points as a band.
    settings.envelope = offset == 0 && step > 1;
    // The room first: the workers write the band's bounds into it as soon as the pass starts decoding.
    FrameGrafik1->BeginLoad(static_cast<qsizetype>(TLoadPass::PassRows(*FTable, settings)),
                            settings.envelope);
    if (settings.envelope)
        settings.envelopeSink = FrameGrafik1->EnvelopeWriter(settings.graphs);
    double lastTime = 0;
    int64_t unread = 0;
    {
        // The inner block ends the pass before its memory is handed back and loading is closed.
        // What is needed afterwards is copied out first.
        TLoadPass pass(*FTable, FEvents, settings);
        while (pass.Run(*FrameGrafik1)) {
            FHost->StepProgress();
            // Keeps the program responsive during a long pass. It may also close this window,
            // hence the check before the loop goes on.
            QCoreApplication::processEvents();
            if (!self)
                return;
        }
        lastTime = pass.LastTime();
        unread = pass.Unread();
    }
    // The pass's blocks were decoded and freed on the workers: their memory goes back to the system
    // rather than staying resident beside the lines until the next pass.
    TFreedMemory::Return();
    FrameGrafik1->EndLoad();
    GoToRow(0);
    FrameGrafik1->SetLimitLinesEnd(lastTime);
    QCoreApplication::processEvents();
    if (!self)
        return;
    FrameGrafik1->TBLeftClick();
    DBGrid1->show();
    FrameGrafik1->Chart1->show();
    // Cleared only after the last processEvents call, so nothing delivered there can start another
    // pass.
    FPassRunning = false;
    APlotnost->setEnabled(true);
    FHost->CountLoadedChannel();
    // The report waits until the views, the flag and the button are restored, so the window is
    // usable again when the message appears.
    if (unread > 0)
        ReportUnreadRows(unread);
}

void TFKanalProsm::ReportUnreadRows(int64_t rows) {
    // Once per window: later passes over the same damage add nothing new.
    if (FUnreadRowsReported)
        return;
    // Set before the box opens, so a pass ending while it is open cannot raise a second one.
    FUnreadRowsReported = true;
    // The count is filled in before the path, so a percent sign with a digit in the path is not
    // taken for a placeholder.
    TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Warning, windowTitle(),
                  QString::fromUtf8(UnreadRowsText).arg(rows).arg(FDataPath));
}

// Each run plots the rows halfway between those already drawn. Step 8 starts at row 4 (4, 12, 20),
// step 4 at row 2 (2, 6, 10) and step 2 at row 1 (1, 3, 5), after which no row is left. The step
// is then 0 and further clicks do nothing.
void TFKanalProsm::APlotnostExecute() {
    if (FDensityStep == 0 || FPassRunning)
        return;
    const int step = FDensityStep;
    const int offset = step / 2;
    // This pass plots every row left: the lines then show all there is, and the band goes.
    if (step == 2)
        FrameGrafik1->ClearEnvelope();
    FHost->StartProgress(1);
    QPointer<TFKanalProsm> self(this);
    LoadPass(offset, step);
    if (!self)
        return;
    // Stored only after the pass, and only if the window survived it. The icon is chosen from the
    // step just done, not from the next one.
    FDensityStep = step == 2 ? 0 : step / 2;
    APlotnost->setIcon(TFrameGrafik::Image(step == 8 ? 18 : step == 4 ? 19 : 20));
}

// ---- layout in the settings store ------------------------------------------------------------------

QString TFKanalProsm::SettingsKey() const {
    return QString::fromStdString(LayoutKeyStem + std::to_string(FSlot));
}

// Inside an MDI area the surrounding subwindow carries the position, size and state, so these are
// read from it and applied to it.
QWidget* TFKanalProsm::LayoutWindow() {
    if (auto* sub = qobject_cast<QMdiSubWindow*>(parentWidget()))
        return sub;
    return this;
}

void TFKanalProsm::LoadLayout() {
    const std::string key = SettingsKey().toStdString();
    try {
        TSettingsStore store(TRootKey::CurrentUser);
        // A slot whose layout was never stored keeps the default one, without a message.
        if (!store.KeyExists(key))
            return;
        if (!store.OpenKeyReadOnly(key)) {
            TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Warning, windowTitle(),
                          LoadUres(TUresId::CantOpenRegistry));
            return;
        }
        QWidget* window = LayoutWindow();
        // The state goes first, because position and size are applied only if the window is then
        // in the normal state.
        if (store.ValueExists("WindowState"))
            ApplyStoredState(window, store.ReadInteger("WindowState"));
        if (StoredState(window) == 0) {
            // Each stored value can be applied alone and an absent one keeps its present setting:
            // moving an edge keeps the size, and setting a width or height keeps the top left
            // corner.
            QRect geometry = window->geometry();
            if (store.ValueExists("Left"))
                geometry.moveLeft(store.ReadInteger("Left"));
            if (store.ValueExists("Top"))
                geometry.moveTop(store.ReadInteger("Top"));
            if (store.ValueExists("Width"))
                geometry.setWidth(store.ReadInteger("Width"));
            if (store.ValueExists("Height"))
                geometry.setHeight(store.ReadInteger("Height"));
            window->setGeometry(geometry);
        }
        if (store.ValueExists("PTableWidth")) {
            // The chart gets what the table leaves, and at least 1 pixel. With a splitter 889 wide
            // and a stored width of 233, the total is 886 and the chart takes 653.
            const int width = std::max(store.ReadInteger("PTableWidth"), PTable->minimumWidth());
            const int total = Splitter1->width() - Splitter1->handleWidth();
            Splitter1->setSizes({width, std::max(total - width, 1)});
        }
        store.CloseKey();
    } catch (const std::exception&) {
        // A failure here costs only the stored layout; DeferredLoad still goes on to the first
        // pass.
        TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Warning, windowTitle(),
                      LoadUres(TUresId::CantOpenRegistry));
    }
}

void TFKanalProsm::StoreLayout() {
    try {
        TSettingsStore store(TRootKey::CurrentUser);
        if (!store.OpenKey(SettingsKey().toStdString(), true)) {
            TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Warning, windowTitle(),
                          LoadUres(TUresId::CantOpenRegistry));
            return;
        }
        const QWidget* window = LayoutWindow();
        const int state = StoredState(window);
        store.WriteInteger("WindowState", state);
        // A minimized or maximized window writes only its state, so the position and size last
        // stored for the normal state are kept.
        if (state == 0) {
            store.WriteInteger("Left", window->x());
            store.WriteInteger("Top", window->y());
            store.WriteInteger("Width", window->width());
            store.WriteInteger("Height", window->height());
        }
        // The table's width is written in every state, as it does not depend on the window being
        // normal.
        store.WriteInteger("PTableWidth", PTable->width());
        store.CloseKey();
    } catch (const std::exception&) {
        TMsgBox::Show(FHost->HostWindow(), TMsgIcon::Warning, windowTitle(),
                      LoadUres(TUresId::CantOpenRegistry));
    }
}
