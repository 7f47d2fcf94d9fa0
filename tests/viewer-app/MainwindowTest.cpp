// The main window: the experiment choice, its header and indicators, progress, window arrangements
// and the layout it keeps in the settings store.
#include "Viewerfixture.h"

#include "Dbfreader.h"
#include "Eventline.h"
#include "FZeridodo.h"
#include "IndicatorProsm.h"
#include "KanalProsm.h"
#include "SpisokProsm.h"
#include "Ures.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

namespace {

// Drives the real main window against archives written for each test and checks what it shows,
// reports and stores. A start has two steps: the constructor prepares the window, and the first
// choice of an experiment opens when posted events are delivered, so Choose and DeliverPosted work
// as a pair. Confirming a row fills the header and the global _Stroka, and the channel windows
// then load over further rounds of events. Message boxes are compared through boxes_, and the
// layout through values kept under this key.
const std::string LayoutKey = "Software\\Arventa\\Dynavel_Zeridodo";

// Slots in `sensors` count from 1, the array from 0. kolDatch is given separately, so a row can
// claim another number of sensors than it records: Experiment(1, 3, {3, 4}) claims three and
// records two. The folder extension has three digits for numbers 1 to 9.
TRowSpec Experiment(int number, int kolDatch, std::initializer_list<int> sensors) {
    TRowSpec row;
    row.number = number;
    row.comment = "Опыт " + std::to_string(number);
    row.kolDatch = kolDatch;
    for (int slot : sensors)
        row.sensors[static_cast<std::size_t>(slot - 1)] = TorqueSlot();
    row.imDirData = "JAN-12\\D05\\Experiment.00" + std::to_string(number);
    return row;
}

// Chooses a row in the dialog that `trigger` opens (Escape when row is negative).
void Choose(const std::function<void()>& trigger, int row) {
    // The trigger does not return while its modal dialog is open, so the answer has to be given
    // from a callback that runs inside the dialog's own event loop.
    WithModal(trigger, [row](QWidget* modal) {
        auto* dialog = qobject_cast<TFSpisok*>(modal);
        ASSERT_NE(dialog, nullptr);
        if (row < 0) {
            QTest::keyClick(dialog->DBGrid1, Qt::Key_Escape);
            return;
        }
        // Return confirms the current row, so the row, counted from 0, has to be set before the
        // key is sent.
        dialog->SetCurrentRow(row);
        QTest::keyClick(dialog->DBGrid1, Qt::Key_Return);
    });
}

// Posted events go first, then whatever else is pending. One round may leave work that its
// handlers posted in turn, which is why tests that wait for channels to load call this several
// times.
void DeliverPosted() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

} // namespace

class MainwindowTest : public TViewerTest {
protected:
    // Starts the viewer on the archive and answers its first choice with `row`.
    std::unique_ptr<TFormProsm> Start(const std::vector<TRowSpec>& rows, int row) {
        // The archive has to exist before the window is constructed, because a root without one
        // makes StartupOk false.
        MakeArchive(rows);
        auto window = std::make_unique<TFormProsm>(Root());
        EXPECT_TRUE(window->StartupOk());
        EXPECT_TRUE(window->isVisible());
        // The first choice is waiting as a posted event, so delivering events is itself the
        // trigger that opens the dialog. With row -1 the dialog is left by Escape and the window
        // stays without an experiment.
        Choose(DeliverPosted, row);
        DeliverPosted();
        return window;
    }

    // Returns x and number of each visible indicator in one flat list, so indicators 1 and 2 at x
    // 0 and 60 give {0, 1, 60, 2}. isVisibleTo(Panel2) leaves out of account whether the panel
    // itself is shown. Indicators are taken from index 1, as slots are.
    static std::vector<int> VisibleIndicators(const TFormProsm& window) {
        std::vector<int> shown;
        for (int n = 1; n <= 4; ++n) {
            const TIndicatorFrm* indicator = window.Indicators()[static_cast<std::size_t>(n)];
            if (indicator->isVisibleTo(window.Panel2))
                shown.insert(shown.end(), {indicator->x(), indicator->Button->text().toInt()});
        }
        return shown;
    }
};

TEST_F(MainwindowTest, FailedStartShowsNoWindow) {
    // No archive was made under the root. The failure is told by one message box and by StartupOk,
    // not by an exception.
    TFormProsm window(Root());
    EXPECT_FALSE(window.StartupOk());
    EXPECT_FALSE(window.isVisible());
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Caption, QStringLiteral("Просмотр результатов эксперимента"));
}

TEST_F(MainwindowTest, ConfirmedExperimentFillsTheHeader) {
    TRowSpec row = Experiment(7, 1, {1});
    row.comment = "Испытание муфты";
    row.day = 17;
    row.timeStart = "9:05:07";
    row.timeStop = "10:00:01";
    row.skorost = "1000";
    // Row 1 is the second record, number 7; a window that took the first record would show 1.
    auto window = Start({Experiment(1, 1, {1}), row}, 1);
    EXPECT_EQ(window->LNExp->text(), QStringLiteral("7"));
    EXPECT_EQ(window->LComment->text(), QStringLiteral("Испытание муфты"));
    // The expected date is formatted by the same system locale, so the test does not depend on the
    // machine's regional settings.
    EXPECT_EQ(window->LZnData->text(), QLocale::system().toString(QDate(2012, 1, 17), QLocale::ShortFormat));
    EXPECT_EQ(window->LZnTStart->text(), QStringLiteral("9:05:07"));
    EXPECT_EQ(window->LZnTStop->text(), QStringLiteral("10:00:01"));
    EXPECT_EQ(window->LZnSkor->text(), QStringLiteral("1000"));
    EXPECT_EQ(window->RecordingRate(), 1000);
    EXPECT_EQ(window->SensorCount(), 1);
    EXPECT_EQ(window->EventCell(0), LoadUres(TUresId::EventList));
    EXPECT_EQ(window->QuantityName(0), QStringLiteral("Крутящий момент"));
    // An index that has no quantity to name gives an empty string, not an error.
    EXPECT_EQ(window->QuantityName(3), QString());
    EXPECT_EQ(window->QuantityName(7), QString());
    EXPECT_TRUE(window->TBNewObj->isVisible());
}

TEST_F(MainwindowTest, IndicatorsShowRecordedSlotsSixtyPixelsApart) {
    const struct {
        const char* name;
        TRowSpec row;
        std::vector<int> expected; // x, number of each visible indicator
    } cases[] = {
        {"one sensor shows none", Experiment(1, 1, {2}), {}},
        {"sensors 1, 2, 4 of three", Experiment(1, 3, {1, 2, 4}), {0, 1, 60, 2, 120, 4}},
        {"a counted slot without values gets none", Experiment(1, 3, {3, 4}), {0, 3, 60, 4}},
    };
    // Positions follow the order of the recorded slots, not their numbers: with slots 1, 2 and 4
    // the third indicator stands at 2 * 60 = 120, leaving no gap for slot 3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto window = Start({c.row}, 0);
        EXPECT_EQ(VisibleIndicators(*window), c.expected);
        // Two list entries describe one indicator, so six entries mean three indicators and a
        // panel 180 pixels wide; an empty list means width 0.
        EXPECT_EQ(window->Panel2->width(), static_cast<int>(c.expected.size() / 2) * 60);
    }
}

TEST_F(MainwindowTest, CancelLeavesTheOpenExperiment) {
    auto window = Start({Experiment(1, 2, {1, 2}), Experiment(2, 2, {1, 3})}, 0);
    // This is a copy of the window pointers, so the later comparison shows that cancelling kept
    // the same windows and did not build new ones.
    const auto windows = window->ChannelWindows();
    Choose([&] { window->TBNewObj->trigger(); }, -1);
    EXPECT_EQ(window->LNExp->text(), QStringLiteral("1"));
    EXPECT_EQ(_Stroka.NumberExp, QStringLiteral("1"));
    EXPECT_EQ(window->ChannelWindows(), windows);
    EXPECT_EQ(VisibleIndicators(*window), (std::vector{0, 1, 60, 2}));

    // A cancelled choice must not block the next one. The second experiment records slots 1 and 3,
    // so its indicators differ from those of the first.
    Choose([&] { window->TBNewObj->trigger(); }, 1);
    EXPECT_EQ(window->LNExp->text(), QStringLiteral("2"));
    EXPECT_EQ(VisibleIndicators(*window), (std::vector{0, 1, 60, 3}));
}

TEST_F(MainwindowTest, ContentsProblemsWhenChoosingAreReported) {
    const QString caption = LoadUres(TUresId::OpenFile);
    const QString archive = MakeArchive({Experiment(1, 1, {1})});
    const QString contents = archive + QStringLiteral("/Contents.dbf");
    auto window = std::make_unique<TFormProsm>(Root());
    // The constructor has succeeded on an intact table, and the first choice is still posted.
    // Damaging the file between the two makes the choice fail, not the start.
    ASSERT_TRUE(window->StartupOk());

    // Damaged: the file ends in the middle of its header.
    QFile::resize(contents, 100);
    std::string problem;
    // The expected text is taken from the reader's own exception on the same file, so the test
    // does not fix its wording.
    try {
        TDbfReader reader(contents.toStdString());
    } catch (const std::exception& error) {
        problem = error.what();
    }
    // Without an exception there would be no message to compare with.
    ASSERT_FALSE(problem.empty());
    DeliverPosted(); // the deferred start runs the first choice
    EXPECT_EQ(
        Boxes(boxes_),
        (std::vector{Box(TMsgIcon::Error, caption,
                         FormatUres(TUresId::ErrorOpeningExperimentFile,
                                    {QString::fromStdString(problem), QStringLiteral("Contents.dbf")}))}));
    // A failed opening leaves no dialog behind, while the choice button stays available for
    // another try.
    EXPECT_EQ(window->Spisok(), nullptr);
    EXPECT_TRUE(window->TBNewObj->isVisible());

    boxes_.clear();
    QFile::remove(contents);
    // The handler can be called directly, without Choose, because the missing file ends it in a
    // message box before there is a dialog to answer.
    window->TBNewObjClick();
    EXPECT_EQ(
        Boxes(boxes_),
        (std::vector{Box(TMsgIcon::Error, caption,
                         FormatUres(TUresId::ExperimentFileNotFound, {QStringLiteral("Contents.dbf")}))}));
    EXPECT_EQ(window->Spisok(), nullptr);
}

TEST_F(MainwindowTest, NonNumericRateIsReportedAndTheHeaderStays) {
    TRowSpec row = Experiment(5, 1, {1});
    row.skorost = "fast";
    auto window = Start({row}, 0);
    // The rate that cannot be converted keeps the whole header from being filled: the number label
    // stays empty instead of showing 5, and the rate reads 5000.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].Text, FormatUres(TUresId::NotAnInteger, {QStringLiteral("fast")}));
    EXPECT_EQ(window->RecordingRate(), 5000);
    EXPECT_EQ(window->LNExp->text(), QString());
    EXPECT_TRUE(window->TBNewObj->isVisible());
}

TEST_F(MainwindowTest, ProgressFillsAndHidesWhenEveryChannelHasLoaded) {
    auto window = Start({Experiment(1, 2, {1, 2})}, -1); // nothing opened: SensorCount 2, nothing loaded
    window->StartProgress(2);
    EXPECT_TRUE(window->PBZagruzka->isVisibleTo(window.get()));
    EXPECT_TRUE(window->LZagruzka->isVisibleTo(window.get()));
    // Each channel adds 100 to the range, so two channels give 200.
    EXPECT_EQ(window->PBZagruzka->maximum(), 200);
    for (int i = 0; i < 25; ++i)
        window->StepProgress();
    EXPECT_EQ(window->PBZagruzka->value(), 200) << "steps past the end stay at the end";
    // Steps and loaded channels are counted apart. A full bar stays visible until
    // CountLoadedChannel has been called once for each of the two sensors.
    ASSERT_EQ(window->LoadedCount(), 0);
    window->CountLoadedChannel();
    EXPECT_TRUE(window->PBZagruzka->isVisibleTo(window.get()));
    window->CountLoadedChannel();
    EXPECT_FALSE(window->PBZagruzka->isVisibleTo(window.get()));
    EXPECT_FALSE(window->LZagruzka->isVisibleTo(window.get()));

    // A density pass: range 100, hidden again at its end although the count is past SensorCount.
    window->StartProgress(1);
    EXPECT_EQ(window->PBZagruzka->maximum(), 100);
    EXPECT_TRUE(window->PBZagruzka->isVisibleTo(window.get()));
    window->CountLoadedChannel();
    EXPECT_FALSE(window->PBZagruzka->isVisibleTo(window.get()));
}

TEST_F(MainwindowTest, TilingsShareTheAreaAndFittingKeepsWindowsLeftOfTheSplitter) {
    auto window = Start({Experiment(1, 1, {1})}, -1);
    // Plain widgets are enough here, as tiling and fitting work on the subwindows and need no
    // loaded channel.
    QMdiSubWindow* a = window->AddChannelWindow(new QWidget);
    QMdiSubWindow* b = window->AddChannelWindow(new QWidget);
    const QSize area = window->MdiArea->viewport()->size();

    window->AWindowTileV->trigger();
    EXPECT_EQ(a->geometry(), QRect(0, 0, area.width() / 2, area.height()));
    // The second window takes what the division leaves over: an area 801 pixels wide is split into
    // 400 and 401, with no uncovered column at the right. The horizontal tiling does the same with
    // the height.
    EXPECT_EQ(b->geometry(), QRect(area.width() / 2, 0, area.width() - area.width() / 2, area.height()));
    window->AWindowTileH->trigger();
    EXPECT_EQ(a->geometry(), QRect(0, 0, area.width(), area.height() / 2));
    EXPECT_EQ(b->geometry(), QRect(0, area.height() / 2, area.width(), area.height() - area.height() / 2));

    const int s = window->SplitterLeft();
    a->setGeometry(100, 10, s, 200); // reaches under the event list
    b->setGeometry(20, 10, 100, 200);
    // Fitting compares windows with the last known splitter position, so that position has to be
    // set before the call.
    window->SetLastSplitterLeft(s);
    window->FitChannelWindows();
    // Window a reached from 100 to s + 100. A width of s - 104 puts its right edge at 100 + s -
    // 104 = s - 4, four pixels left of the splitter, while its left edge stays. Window b ends at
    // 120 and is not touched.
    EXPECT_EQ(a->geometry(), QRect(100, 10, s - 104, 200));
    EXPECT_EQ(b->geometry(), QRect(20, 10, 100, 200));

    // Docked to the splitter, a window follows it when the event list gets narrower.
    window->SplitterRight->setSizes({s + 40, window->SGSobitia->width() - 40});
    const int wider = window->SplitterLeft();
    ASSERT_GT(wider, s);
    window->FitChannelWindows();
    // The right edge moves from s - 4 to wider - 4, so the window has grown with the splitter.
    // Window b was not docked to it and keeps its width.
    EXPECT_EQ(a->geometry(), QRect(100, 10, wider - 104, 200));
    EXPECT_EQ(b->geometry(), QRect(20, 10, 100, 200));
}

TEST_F(MainwindowTest, ActionsCarryTheirCaptionsHintsAndShortcuts) {
    auto window = Start({Experiment(1, 1, {1})}, -1);
    EXPECT_EQ(window->AWindowCascade->text(), QStringLiteral("Каскадом"));
    EXPECT_EQ(window->AWindowTileV->toolTip(),
              QStringLiteral("Мозаика из окон каналов, вытянутых по вертикали"));
    EXPECT_EQ(window->AWindowTileH->toolTip(),
              QStringLiteral("Мозаика из окон каналов, вытянутых по горизонтали"));
    EXPECT_EQ(window->TBNewObj->toolTip(), QStringLiteral("Выбрать эксперимент для просмотра"));
    // The pixmap is checked and not the icon, because a QIcon made from a missing image file need
    // not be null itself.
    for (QAction* action : {window->TBNewObj, window->AWindowCascade, window->AWindowTileV,
                            window->AWindowTileH, window->AWindowMaximized})
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << action->toolTip().toStdString();
    // AKanal is used from index 1, so that index, caption and shortcut share the channel number.
    for (int n = 1; n <= 4; ++n) {
        QAction* action = window->AKanal[static_cast<std::size_t>(n)];
        EXPECT_EQ(action->text(), QString::number(n));
        EXPECT_EQ(action->toolTip(), QStringLiteral("Переход на канал %1").arg(n));
        EXPECT_EQ(action->shortcut(), QKeySequence(QStringLiteral("Alt+%1").arg(n)));
    }
}

// Adds nothing to the fixture; it gathers the tests of the stored layout under their own name.
class LayoutTest : public MainwindowTest {};

TEST_F(LayoutTest, NormalWindowStoresItsGeometryAndListWidth) {
    auto window = Start({Experiment(1, 1, {1})}, -1);
    window->move(40, 50);
    window->resize(700, 500);
    // Moving and resizing may still have events under way; they are handled before closing stores
    // the geometry.
    DeliverPosted();
    window->close();
    // State 0 is a normal window; other tests here show 1 for a minimized and 2 for a maximized
    // one.
    EXPECT_EQ(ReadInteger(LayoutKey, "WindowState"), 0);
    EXPECT_EQ(ReadInteger(LayoutKey, "Left"), 40);
    EXPECT_EQ(ReadInteger(LayoutKey, "Top"), 50);
    EXPECT_EQ(ReadInteger(LayoutKey, "Width"), 700);
    EXPECT_EQ(ReadInteger(LayoutKey, "Height"), 500);
    EXPECT_EQ(ReadInteger(LayoutKey, "SGSobitiaWidth"), window->SGSobitia->width());
}

TEST_F(LayoutTest, StoredLayoutIsAppliedAtStart) {
    // The values have to be in the store before Start, because the layout is loaded during the
    // deferred part of the start.
    WriteInteger(LayoutKey, "WindowState", 0);
    WriteInteger(LayoutKey, "Left", 11);
    WriteInteger(LayoutKey, "Top", 12);
    WriteInteger(LayoutKey, "Width", 613);
    WriteInteger(LayoutKey, "Height", 414);
    WriteInteger(LayoutKey, "SGSobitiaWidth", 150);
    auto window = Start({Experiment(1, 1, {1})}, -1);
    EXPECT_EQ(window->pos(), QPoint(11, 12));
    EXPECT_EQ(window->size(), QSize(613, 414));
    EXPECT_EQ(window->SGSobitia->width(), 150);
}

TEST_F(LayoutTest, ClosingWhileMaximizedKeepsTheStoredPosition) {
    WriteInteger(LayoutKey, "WindowState", 2);
    WriteInteger(LayoutKey, "Left", 11);
    WriteInteger(LayoutKey, "Top", 12);
    WriteInteger(LayoutKey, "Width", 613);
    WriteInteger(LayoutKey, "Height", 414);
    WriteInteger(LayoutKey, "SGSobitiaWidth", 150);
    auto window = Start({Experiment(1, 1, {1})}, -1);
    EXPECT_TRUE(window->isMaximized());
    // The stored size belongs to the normal state, so a maximized window must not take it as its
    // present size.
    EXPECT_NE(window->size(), QSize(613, 414));
    EXPECT_EQ(window->SGSobitia->width(), 150) << "the list's width applies in every state";
    // The list is given another width on purpose. Closing while maximized must leave all stored
    // sizes alone, the list's width of 150 included.
    window->SplitterRight->setSizes({300, 260});
    window->close();
    EXPECT_EQ(ReadInteger(LayoutKey, "WindowState"), 2);
    EXPECT_EQ(ReadInteger(LayoutKey, "Left"), 11);
    EXPECT_EQ(ReadInteger(LayoutKey, "Top"), 12);
    EXPECT_EQ(ReadInteger(LayoutKey, "Width"), 613);
    EXPECT_EQ(ReadInteger(LayoutKey, "Height"), 414);
    EXPECT_EQ(ReadInteger(LayoutKey, "SGSobitiaWidth"), 150);
}

TEST_F(LayoutTest, LayoutKeyThatCannotBeOpenedIsReported) {
    MakeArchive({Experiment(1, 1, {1})});
    auto window = std::make_unique<TFormProsm>(Root());
    ASSERT_TRUE(window->StartupOk());
    // The constructor is already done, so both expected warnings come from later steps: loading
    // the layout and storing it on close.
    DamageStore();
    Choose(DeliverPosted, -1); // the deferred start loads the layout, then offers the choice
    window->close();
    const std::string warning =
        Box(TMsgIcon::Warning, window->windowTitle(), LoadUres(TUresId::CantOpenRegistry));
    EXPECT_EQ(Boxes(boxes_), (std::vector{warning, warning})) << "once loading, once storing";
}

class ChannelWindowsTest : public MainwindowTest {
protected:
    // Builds the event lines of one slot: a start at 0.0, the clicks in the given order and an end
    // at 0.19 s, numbered from 1 without gaps. Events({0.05}) gives three lines, with the click as
    // number 2 and the end as number 3. Click times should rise and stay below 0.19.
    static std::vector<std::string> Events(std::initializer_list<double> clicks) {
        std::vector<std::string> lines = {TEventLine::Line(EventStart, 1, 0.0)};
        int number = 2;
        for (double time : clicks)
            lines.push_back(TEventLine::Line(EventClick, number++, time));
        lines.push_back(TEventLine::Line(EventEnd, number, 0.19));
        return lines;
    }

    // Slot 1 with 3 events, slot 2 with 6, both loaded.
    std::unique_ptr<TFormProsm> StartTwoChannels() {
        TRowSpec row = Experiment(1, 2, {1, 2});
        row.sensors[0].events = Events({0.05});
        row.sensors[1].events = Events({0.05, 0.10, 0.12, 0.15});
        // The second experiment, with one sensor, is there for tests that replace the open one.
        auto window = Start({row, Experiment(2, 1, {1})}, 0);
        // The channels load through posted events that can lead to further ones, so several rounds
        // are delivered before a test looks at the windows.
        for (int i = 0; i < 5; ++i)
            DeliverPosted();
        return window;
    }

    // The index is the slot number itself. A slot that recorded nothing gives null, so callers
    // check the result before using it.
    static TFKanalProsm* Channel(const TFormProsm& window, int slot) {
        return window.ChannelWindows()[static_cast<std::size_t>(slot)];
    }
};

TEST_F(ChannelWindowsTest, OneWindowPerRecordedSlotAndTheBarGoesWhenAllHaveLoaded) {
    auto window = Start({Experiment(1, 3, {3, 4})}, 0); // KolDatch counts a slot that recorded nothing
    for (int i = 0; i < 5; ++i)
        DeliverPosted();
    EXPECT_EQ(Channel(*window, 1), nullptr);
    EXPECT_EQ(Channel(*window, 2), nullptr);
    ASSERT_NE(Channel(*window, 3), nullptr);
    ASSERT_NE(Channel(*window, 4), nullptr);
    EXPECT_EQ(window->MdiArea->subWindowList().size(), 2);
    // Two windows have loaded while KolDatch says 3; a bar that waited for three loads would never
    // go away.
    EXPECT_FALSE(window->PBZagruzka->isVisibleTo(window.get()));
    EXPECT_TRUE(window->TBNewObj->isVisible());
}

TEST_F(ChannelWindowsTest, SelectingAnEventMovesOnlyTheWindowsThatHaveIt) {
    auto window = StartTwoChannels();
    TFKanalProsm* first = Channel(*window, 1);
    TFKanalProsm* second = Channel(*window, 2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(first->EventCount(), 3);
    ASSERT_EQ(second->EventCount(), 6);
    // Row 7 belongs to no event of this slot, so a window that moved by mistake would be noticed.
    // Rows are 0.01 s apart: the event at 0.05 s is row 5.
    first->PositionTable(7);
    window->SetCurrentChannel(1);

    window->SGSobitiaSelectCell(5); // the fifth event: the Click at 0.15 s, row 15, of slot 2 only
    EXPECT_EQ(second->CurrentRow(), 15);
    EXPECT_EQ(first->CurrentRow(), 7);
    EXPECT_EQ(window->SelectedEventRow(), 5);
    // Selecting an event moves table rows but does not switch the channel, even when that channel
    // lacks the event.
    EXPECT_EQ(window->CurrentChannel(), 1);

    window->SGSobitiaSelectCell(2); // both have a second event, at 0.05 s
    EXPECT_EQ(first->CurrentRow(), 5);
    EXPECT_EQ(second->CurrentRow(), 5);
    window->SGSobitiaSelectCell(0); // the header row selects nothing
    EXPECT_EQ(window->SelectedEventRow(), 2);
}

TEST_F(ChannelWindowsTest, ChannelButtonShowsThatChannelsEvents) {
    auto window = StartTwoChannels();
    window->AKanal[2]->trigger();
    EXPECT_EQ(window->CurrentChannel(), 2);
    EXPECT_EQ(window->MdiArea->activeSubWindow(), Channel(*window, 2)->parentWidget());
    const QStringList& lines = Channel(*window, 2)->EventLines();
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(window->EventCell(0), LoadUres(TUresId::EventList));
    // Row 0 holds the title, so line k stands in row k + 1; six lines fill rows 1 to 6 and row 7
    // is empty.
    for (int k = 0; k < lines.size(); ++k)
        EXPECT_EQ(window->EventCell(k + 1), lines[k]);
    EXPECT_EQ(window->EventCell(7), QString());

    window->AKanal[1]->trigger();
    EXPECT_EQ(window->CurrentChannel(), 1);
    EXPECT_EQ(window->EventCell(1), Channel(*window, 1)->EventLines()[0]);
    // Row 4 held a line of channel 2 a moment ago. Switching from six lines to three has to clear
    // the rows left over.
    EXPECT_EQ(window->EventCell(4), QString()) << "rows past the lines stay empty";

    // Moving through the list with the keyboard selects as well.
    window->SGSobitia->setFocus();
    // Showing a channel's events makes the first one current, so one Down reaches the second, the
    // click at 0.05 s.
    QTest::keyClick(window->SGSobitia, Qt::Key_Down);
    EXPECT_EQ(window->SelectedEventRow(), 2);
    EXPECT_EQ(Channel(*window, 1)->CurrentRow(), 5);

    window->AKanal[4]->trigger(); // no window in slot 4
    EXPECT_EQ(window->CurrentChannel(), 1);

    // Clicking a row of the list is the same as selecting it.
    const QRect cell = window->SGSobitia->visualItemRect(window->SGSobitia->item(1, 0));
    // Item row 1 is event row 2, because the title counts as event row 0 but is not an item of the
    // widget.
    QTest::mouseClick(window->SGSobitia->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(window->SelectedEventRow(), 2);
    EXPECT_EQ(Channel(*window, 2)->CurrentRow(), 5);
}

TEST_F(ChannelWindowsTest, ConfirmingAnotherExperimentStoresAndReplacesTheWindows) {
    auto window = StartTwoChannels();
    TFKanalProsm* old = Channel(*window, 1);
    // QPointer turns null when the widget is destroyed, so it can still be asked after the
    // replacement; the plain pointer `old` must not be used by then.
    QPointer<QWidget> oldSub = old->parentWidget();
    oldSub->close(); // the close box only minimizes a channel window
    EXPECT_TRUE(oldSub->isMinimized());

    Choose([&] { window->TBNewObj->trigger(); }, 1);
    EXPECT_TRUE(oldSub.isNull());
    EXPECT_EQ(Channel(*window, 2), nullptr);
    ASSERT_NE(Channel(*window, 1), nullptr);
    EXPECT_EQ(window->MdiArea->subWindowList().size(), 1);
    EXPECT_EQ(window->LNExp->text(), QStringLiteral("2"));
    EXPECT_EQ(ReadInteger(LayoutKey + "\\Kanal1", "WindowState"), 1) << "the layout was stored first";
    // The list already shows the new experiment's channel, without a channel button having been
    // pressed.
    EXPECT_EQ(window->EventCell(1), Channel(*window, 1)->EventLines()[0]);
}

TEST_F(ChannelWindowsTest, MaximizeActsOnTheCurrentChannel) {
    auto window = StartTwoChannels();
    window->SetCurrentChannel(2);
    window->AWindowMaximized->trigger();
    EXPECT_TRUE(Channel(*window, 2)->parentWidget()->isMaximized());
    // Checking the other window as well shows that the action does not maximize them all.
    EXPECT_FALSE(Channel(*window, 1)->parentWidget()->isMaximized());
}

TEST_F(ChannelWindowsTest, NoNewChoiceWhileAPassIsRunning) {
    // Start is not used here because the signal below has to be connected before the first choice
    // begins to load channels.
    MakeArchive({Experiment(1, 2, {1, 2})});
    auto window = std::make_unique<TFormProsm>(Root());
    ASSERT_TRUE(window->StartupOk());
    // A click on the choice button that the event loop delivers in the middle of a load pass.
    int clicksInPass = 0;
    QObject::connect(window->PBZagruzka, &QProgressBar::valueChanged, window.get(), [&](int value) {
        // Value 0 is left out because resetting the bar also changes its value; LoadPassRunning
        // makes sure that the click really falls inside a pass.
        if (value > 0 && Channel(*window, 1) && Channel(*window, 1)->LoadPassRunning()) {
            ++clicksInPass;
            window->TBNewObjClick();
        }
    });
    bool dialogInPass = false;
    QTimer watch;
    watch.setInterval(5);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // A dialog opened inside a pass would wait for an answer and stop the test. The timer
        // notes it and rejects it, so the test fails instead of hanging. Requiring a click first
        // spares the regular first choice, which opens before any pass.
        if (auto* dialog = qobject_cast<TFSpisok*>(QApplication::activeModalWidget());
            dialog && clicksInPass) {
            dialogInPass = true;
            dialog->reject();
        }
    });
    watch.start();
    Choose(DeliverPosted, 0);
    for (int i = 0; i < 5; ++i)
        DeliverPosted();
    // Without this check the test would also succeed if no click had ever met a running pass.
    EXPECT_GT(clicksInPass, 0) << "no pass ran";
    EXPECT_FALSE(dialogInPass);
    EXPECT_NE(Channel(*window, 1), nullptr);
}
