/*
 * Checks the channel window against archive files written into a temporary folder, and tests its
 * event parser, table reader and table model directly. The fixture names one experiment folder in
 * stroka, writes events and samples there, and gives the window a host that records calls. Files
 * and sensor entry must be ready before Open, because construction already reads them. A shown
 * window loads its first pass from a posted event, so tests either show it and send posted events
 * or call LoadPass themselves. APlotnostExecute then runs the denser passes, and results are read
 * back from graph data, message boxes and host counters.
 */
#include "KanalProsm.h"
#include "Archivelayout.h"
#include "Archivenames.h"
#include "Channelevents.h"
#include "Chartcursor.h"
#include "Datatable.h"
#include "Datatablemodel.h"
#include "Eventline.h"
#include "GrafikFrm.h"
#include "Messagesink.h"
#include "Msgbox.h"
#include "Numberformat.h"
#include "Texttablewriter.h"

#include <QDir>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The pause lasts 15 s, from 10 to 25. At 100 stored rows per second the Pause is row 1000 and the
// Resume row 1001, and the End at 40 s is row (40 - 25) * 100 + 1001 = 2501.
const QStringList Example = {"1-Start (0.0000)", "2-Pause (10.0000)", "3-Resume (25.0000)",
                             "4-End (40.0000)"};

// Answers the window's questions from plain fields and records its calls, so a test can compare
// counts and texts without a main window.
class TFakeHost : public TChannelHost {
public:
    // Samples per second of the recording. The window divides it by the averaging factor to get
    // stored rows per second, while WriteTable uses it undivided for the row times.
    int Rate = 100;
    int CurrentChannel = 0, EventRows = 0, Fills = 0, Steps = 0, Loaded = 0;
    // The argument of each StartProgress call in order, so the size of the list is also the number
    // of passes that announced progress.
    std::vector<int> Starts;
    // Rows that were not written have no entry, which lets a test tell an untouched cell from one
    // set to an empty text.
    std::map<int, QString> Cells;
    QWidget* HostWindow() override { return nullptr; }
    QString ArchiveDir() const override { return Root; }
    int RecordingRate() const override { return Rate; }
    QString QuantityName(int kind) const override {
        const QStringList names = {"Крутящий момент", "Сила", "Масса"};
        // The index selects the quantity; a kind of 3 or more gets an empty name.
        return kind < names.size() ? names[kind] : QString();
    }
    void SetCurrentChannel(int slot) override { CurrentChannel = slot; }
    void SetEventRowCount(int rows) override { EventRows = rows; }
    void SetEventCell(int row, const QString& text) override { Cells[row] = text; }
    void FillEventList() override { ++Fills; }
    void StartProgress(int n) override { Starts.push_back(n); }
    void StepProgress() override { ++Steps; }
    void CountLoadedChannel() override { ++Loaded; }
    QString Root;
};

// One experiment folder with the files of slot 1, written with the archive's own writers.
struct ChannelFixture : ::testing::Test {
    // Declared first, so it is destroyed last and the folder outlives the other members.
    QTemporaryDir root;
    std::shared_ptr<TFakeHost> host = std::make_shared<TFakeHost>();
    TStroka stroka;
    // Message boxes caught by the hook since the last clear. Tests that open several windows clear
    // it in between, so that each count belongs to one step.
    std::vector<TMsgBoxCall> boxes;
    QString folder;

    ChannelFixture() {
        // Settings that follow the XDG directory land in this test's own folder, so a stored
        // layout neither reaches the user's settings nor carries over to the next test.
        qputenv("XDG_CONFIG_HOME", root.filePath("config").toUtf8());
        host->Root = root.path();
        // The archive's backslash spelling of the same folder as the next line. The two must
        // agree, because the window finds its files through this entry and the host's archive
        // root.
        stroka.ImDirData = "JAN-12\\D05\\Experiment.001";
        folder = root.filePath("JAN-12/D05/Experiment.001");
        QDir().mkpath(folder);
        TSensorEntry& s = stroka.Sensors[0];
        s.IDDatch = "008000";
        s.TipDatch = "M40";
        s.KolGraf = 3;
        s.MaxTime = 30;
        s.MaxBase = 500;
        s.MaxSpeed = 3000;
        s.MaxPower = 100;
        s.AverFactor = 1;
        s.NBaseVal = "Nm";
        s.MaxDopustBase = 400;
        // The hook takes the place of a modal box that would wait for a click. It captures this,
        // so it must not outlive the fixture.
        TMsgBox::SetHook([this](const TMsgBoxCall& call) { boxes.push_back(call); });
    }
    // Runs before the members are destroyed, so no later box can be pushed into a dead vector.
    ~ChannelFixture() override { TMsgBox::SetHook({}); }

    std::string File(const std::string& name) const {
        return QDir(folder).filePath(QString::fromStdString(name)).toStdString();
    }
    void WriteEvents(const QStringList& lines) {
        std::vector<std::string> bytes;
        for (const QString& line : lines)
            bytes.push_back(line.toStdString());
        TEventLine::WriteList(File(TArchiveNames::EventListFile(1)), bytes);
    }
    // rows samples, 1 / Rate seconds apart; value(row) for BaseValue, Speed and Power alike.
    void WriteTable(int rows, bool speedAndPower = true, std::function<double(int)> value = nullptr,
                    std::function<double(int)> time = nullptr) {
        TTextTableWriter writer(File(TArchiveNames::DataTableFile(1)),
                                TArchiveLayout::DataTableSchema(1, speedAndPower));
        // Times come from the row number and the host's rate at the moment of writing. Tests that
        // change Rate afterwards keep times 0.01 s apart.
        for (int r = 0; r < rows; ++r) {
            writer.Append();
            char text[32];
            std::snprintf(text, sizeof text, "%.4f", time ? time(r) : double(r) / host->Rate);
            writer.SetField(0, text);
            // Both branches have the common type double, so r % 50 is converted before it reaches
            // %.2f. The default signal is a sawtooth from 0 to 49.
            std::snprintf(text, sizeof text, "%.2f", value ? value(r) : r % 50);
            // Field 0 is the time. The value fields are 1 to 3, or 1 alone when the table has no
            // speed and power.
            for (int f = 1; f < (speedAndPower ? 4 : 2); ++f) {
                // A set fieldValue wins over value, and gives the fields of one row different
                // numbers.
                if (fieldValue)
                    std::snprintf(text, sizeof text, "%.2f", fieldValue(r, f));
                writer.SetField(f, text);
            }
            writer.Post();
        }
        writer.Close();
    }
    // When set, the value of each row's BaseValue (1), Speed (2) and Power (3).
    std::function<double(int, int)> fieldValue;
    // Builds a new window for slot 1 from the present host and sensor entry, so changes to either
    // have to come before this call.
    std::unique_ptr<TFKanalProsm> Open() { return std::make_unique<TFKanalProsm>(host, stroka, 1); }
    // Returns the times of a graph's points in order, gaps included. After a pass over a table
    // with rows the first time is there two extra times, for the range points, which is why
    // callers expect the plotted count plus 2.
    static std::vector<double> Keys(TFKanalProsm& w, int graph) {
        std::vector<double> keys;
        const auto& data = w.FrameGrafik1->LineSeries(graph)->data();
        for (auto it = data->constBegin(); it != data->constEnd(); ++it)
            keys.push_back(it->key);
        return keys;
    }
};

} // namespace

// Four good lines and three damaged ones go in and all seven are counted, so a bad line keeps its
// place. The 1000 and 10 give 100 stored rows per second.
TEST(ChannelEvents, PauseIsTakenOutOfLaterRows) {
    TChannelEvents events;
    events.Parse(Example + QStringList{"7-something else", "x-Start (1.0000)", "8-Click (1,5x)"}, 1000, 10);
    ASSERT_EQ(events.Count(), 7);
    // Start is row 0 and Pause 10 * 100 = 1000. The Resume takes the very next row, 1001, as
    // nothing is stored during a pause, and the End follows 15 s later at 2501.
    const int rows[] = {0, 1000, 1001, 2501};
    // Kinds are numbered apart from the order of the lines: Start 0, End 1, Pause 2, Resume 3.
    const int kinds[] = {0, 2, 3, 1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(events.Event(k).RowIndex, rows[k]);
        EXPECT_EQ(events.Event(k).Kind, kinds[k]);
        EXPECT_EQ(events.Event(k).Number, k + 1);
        EXPECT_TRUE(events.Event(k).Named);
    }
    EXPECT_EQ(events.Event(1).Time, 10.0);
    EXPECT_EQ(events.Event(1).Colour, 0x00FFFF); // Pause: yellow
    EXPECT_EQ(events.Event(2).Colour, 0xFFFF00); // Resume: aqua
    EXPECT_EQ(events.BaseIndex(), 0);
    // A line without a kind keeps only its number; one without a readable number is reported.
    EXPECT_FALSE(events.Event(4).Named);
    EXPECT_EQ(events.Event(4).Number, 7);
    EXPECT_EQ(events.Event(4).RowIndex, 0);
    EXPECT_FALSE(events.Event(5).Named);
    EXPECT_FALSE(events.Event(6).Named);
    EXPECT_EQ(events.Errors(),
              (QStringList{"\"x\" не является целым числом", "\"1,5x\" не является целым числом"}));
}

// The inverse of event placement: a chart time is turned into a stored row, with the pause taken
// out.
TEST(ChannelEvents, TimeToRow) {
    TChannelEvents events;
    events.Parse(Example, 1000, 10); // 100 stored rows per second
    struct Case {
        double time;
        int row;
    };
    // Times before the start clamp to row 0 and times after the end to 2501. From 10 to 25 s, both
    // ends included, the answer is the Pause row 1000. After it rows count on from the Resume: 26
    // s gives 1001 + 1 * 100 = 1101.
    const Case cases[] = {{-1, 0},    {0, 0},     {5, 500},   {15, 1000}, {25, 1000},
                          {26, 1101}, {30, 1501}, {40, 2501}, {50, 2501}};
    for (const Case& c : cases)
        EXPECT_EQ(events.TimeToRow(c.time, 1000, 10), c.row) << c.time;
    events.Parse({"1-Start (0.0000)"}, 1000, 10);
    EXPECT_EQ(events.TimeToRow(5, 1000, 10), -1); // fewer than two events: nothing to go by
}

// The code is the third character read as a hexadecimal digit in either case, so b gives 11. A
// character that is no such digit, or an identifier that is too short, gives 0.
TEST(ChannelEvents, ScaleCodeFromTheIdentifier) {
    const std::pair<QString, int> cases[] = {
        {"00b000", 11}, {"00B000", 11}, {"008000", 8}, {"00x000", 0}, {"0", 0}};
    for (const auto& [id, code] : cases)
        EXPECT_EQ(ScaleCodeOf(id), code) << id.toStdString();
}

TEST_F(ChannelFixture, ConstructionFillsCaptionEventsColumnsAndChart) {
    WriteEvents(Example);
    WriteTable(20);
    stroka.Sensors[0].AverFactor = 0; // taken as 1
    auto w = Open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_FALSE(w->DataOpenFailed());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Канал 1  Датчик: Идентификатор=008000, Тип=M40"));
    EXPECT_EQ(w->AveragingFactor(), 1);
    EXPECT_EQ(w->ScaleCode(), 8);
    // One row more than there are events: event n stands in row n, and row 0 holds no event.
    EXPECT_EQ(host->EventRows, 5);
    EXPECT_EQ(host->Cells[4], Example[3]);
    QStringList titles;
    for (const auto& c : w->Model()->Columns())
        titles << c.Title;
    EXPECT_EQ(titles, (QStringList{"Время", "Момент", "Скорость", "Мощность", "T °C", "Событие"}));
    // Row 3 at 0.01 s per row, with the four decimals the file stores.
    EXPECT_EQ(w->Model()->data(w->Model()->index(3, 0)).toString(), QStringLiteral("0.0300"));
    EXPECT_EQ(w->FrameGrafik1->GraphCount(), 3);
    EXPECT_EQ(w->FrameGrafik1->Chart1->yAxis->label(), QStringLiteral("Крутящий момент (kNm)"));

    // The frame's layout notice reaches the window, which applies the layout the drawing asked for.
    w->show();
    // The layout change is posted rather than applied at once, so it takes effect when posted
    // events are sent. This is repeated after the replot below for the same reason.
    QCoreApplication::sendPostedEvents(w.get());
    w->FrameGrafik1->ASpeedVisible->trigger();
    w->resize(700, 450);
    w->FrameGrafik1->Chart1->replot();
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_EQ(w->FrameGrafik1->CurrentAxisLayout(), w->FrameGrafik1->CalcAxisLayout());
    // A negative position shows that the speed axis, just switched on, has been given its place in
    // the layout.
    EXPECT_LT(w->FrameGrafik1->CurrentAxisLayout().SpeedPosition, 0);
}

// The sensor entry, not the table, decides what is shown: with KolGraf at 1 the Speed and Power
// columns are left out and graphs 1 and 2 stay empty.
TEST_F(ChannelFixture, OneGraphChannelShowsItsQuantityAndPlotsOnlyGraphZero) {
    WriteEvents(Example);
    WriteTable(40); // the table has Speed and Power all the same
    stroka.Sensors[0].IDDatch = "104000";
    stroka.Sensors[0].KolGraf = 1;
    auto w = Open();
    QStringList titles;
    for (const auto& c : w->Model()->Columns())
        titles << c.Title;
    EXPECT_EQ(titles, (QStringList{"Время", "Сила", "T °C", "Событие"}));
    w->LoadPass(0, 8);
    // Rows 0, 8, 16, 24 and 32 of the 40, plus the two range points.
    EXPECT_EQ(Keys(*w, 0).size(), 5u + 2u);
    EXPECT_TRUE(Keys(*w, 1).empty());
    EXPECT_TRUE(Keys(*w, 2).empty());
}

TEST_F(ChannelFixture, FirstPassPlotsEveryEighthRowWithTenProgressSteps) {
    struct Case {
        int rows;
        size_t plotted;
        int steps;
        double last;
    };
    // Of 20 rows the pass plots 0, 8 and 16, ending at 0.16 s with one progress step for each. Of
    // 1000 it plots 125, the last being row 992 at 9.92 s, and progress stays at ten steps.
    for (const Case& c : {Case{20, 3, 3, 0.16}, Case{1000, 125, 10, 9.92}}) {
        WriteEvents(Example);
        QFile::remove(QString::fromStdString(File(TArchiveNames::DataTableFile(1))));
        WriteTable(c.rows);
        // A new host starts its counters at zero, so the second case is not added to the first.
        host = std::make_shared<TFakeHost>();
        host->Root = root.path();
        auto w = Open();
        w->show();
        QCoreApplication::sendPostedEvents(w.get()); // the deferred load
        const auto keys = Keys(*w, 0);
        EXPECT_EQ(keys.size(), c.plotted + 2); // and the two range points at the first time
        EXPECT_NEAR(keys.back(), c.last, 1e-9);
        EXPECT_EQ(Keys(*w, 2).size(), c.plotted + 2);
        EXPECT_EQ(host->Steps, c.steps);
        EXPECT_EQ(host->Loaded, 1);
        EXPECT_EQ(w->DensityStep(), 8);
        EXPECT_TRUE(w->FrameGrafik1->TBPlotnost->isVisible());
        // The limit line ends at the last plotted time, not at the last time in the table.
        EXPECT_NEAR(w->FrameGrafik1->UpperLimitLine()->end->coords().x(), c.last, 1e-9);
    }
}

// The first pass plots every eighth row, and three more add the rows between until none is left.
// The keys must come out in time order without repeats, apart from the two range points at 0.
TEST_F(ChannelFixture, DensityPassesPlotEveryRowOnce) {
    WriteEvents(Example);
    WriteTable(100);
    auto w = Open();
    w->show();
    QCoreApplication::sendPostedEvents(w.get()); // the first pass
    for (int pass = 0; pass < 4; ++pass)
        w->APlotnostExecute(); // the fourth does nothing
    // Step 0 means that no rows remain to be added, which is what makes the fourth call above do
    // nothing.
    EXPECT_EQ(w->DensityStep(), 0);
    // Three announcements: the first pass makes none through StartProgress, and neither does the
    // call that finds nothing to do.
    EXPECT_EQ(host->Starts, (std::vector<int>{1, 1, 1}));
    std::vector<double> expected = {0, 0};
    for (int r = 0; r < 100; ++r)
        expected.push_back(r / 100.0);
    const auto keys = Keys(*w, 1);
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i)
        EXPECT_NEAR(keys[i], expected[i], 1e-9);
}

// A spiky signal: short spikes up and down on rows the first pass skips, in several of its decoding
// blocks and among the rows after its last plotted one. Every row's value lies within the band of the
// bound at or before its time, on every graph, until the pass that plots every row takes the band away.
TEST_F(ChannelFixture, TheEnvelopeOfASkippingPassHoldsEverySkippedRow) {
    // Row 70000 is the last one plotted at step 8, so five rows follow it and the final one,
    // 70005, carries a spike.
    const int rows = 70'006;
    // Spikes on odd rows only: no pass before the last one plots them.
    auto value = [](int r) {
        // The first high spike is row 59, as 59 / 8 = 7 and 59 % 8 = 3. The first low one is row
        // 93, as 93 / 8 = 11 and 93 % 8 = 5.
        if ((r % 8 == 3 && r / 8 % 125 == 7) || r == rows - 1)
            return 450.0;
        if (r % 8 == 5 && r / 8 % 163 == 11)
            return -450.0;
        return double(r % 50);
    };
    WriteEvents({"1-Start (0.0000)", "2-End (800.0000)"}); // no pause: no gaps
    WriteTable(rows, true, value);
    auto w = Open();
    w->show();
    QCoreApplication::sendPostedEvents(w.get()); // the first pass
    // The rounds look at the graphs with every eighth row, then every second row, then every row
    // plotted.
    for (int pass = 0; pass < 3; ++pass) {
        for (int g = 0; g < 3; ++g) {
            const auto low = w->FrameGrafik1->EnvelopeLow(g)->data();
            const auto high = w->FrameGrafik1->EnvelopeHigh(g)->data();
            ASSERT_EQ(low->size(), high->size());
            if (pass == 2) {
                EXPECT_TRUE(high->isEmpty()) << g;
                continue;
            }
            // One bound for each row of the first pass, rounded up: (70006 + 7) / 8 = 8751. Later
            // passes do not add any.
            ASSERT_EQ(high->size(), (rows + 7) / 8) << g;
            double highest = -1e300;
            for (auto it = w->FrameGrafik1->LineSeries(g)->data()->constBegin();
                 it != w->FrameGrafik1->LineSeries(g)->data()->constEnd(); ++it)
                highest = std::max(highest, it->value);
            EXPECT_LT(highest, 450.0) << "the spikes fall between plotted rows";
            EXPECT_EQ(high->constBegin()->key, 0.0);
            for (int r = 0; r < rows; ++r) {
                const double t = double(r) / host->Rate;
                // The small allowance makes a bound whose key equals t count as reached despite
                // rounding. The five rows after 70000 fall to the last bound.
                auto bound = high->findEnd(t + 1e-9, false) - 1; // the last bound at or before t
                ASSERT_GE(bound - high->constBegin(), 0) << r;
                // The two series are matched by position, which relies on their equal size,
                // asserted above.
                const auto lower = low->constBegin() + (bound - high->constBegin());
                EXPECT_LE(lower->value, value(r)) << "graph " << g << " row " << r;
                EXPECT_GE(bound->value, value(r)) << "graph " << g << " row " << r;
            }
        }
        w->APlotnostExecute();
        if (pass == 0)
            w->APlotnostExecute(); // the band stays through the pass of every fourth row too
    }
}

TEST_F(ChannelFixture, PauseRowsAreGapsAndEventsMarkTheNextPlottedRow) {
    // Rows 0.01 s apart; a pause at 0.50 s resumed at 0.55 s, with no rows in between.
    WriteEvents({"1-Start (0.0000)", "2-Click (0.3000)", "3-Click (0.3010)", "4-Pause (0.5000)",
                 "5-Resume (0.5500)", "6-End (0.9000)"});
    WriteTable(
        86, true, [](int r) { return r; }, [](int r) { return (r <= 50 ? r : r + 4) / 100.0; });
    auto w = Open();
    w->LoadPass(0, 1);
    const auto& data = w->FrameGrafik1->LineSeries(0)->data();
    std::vector<double> gaps;
    // A NaN value makes the plotted line break at that key.
    for (auto it = data->constBegin(); it != data->constEnd(); ++it)
        if (std::isnan(it->value))
            gaps.push_back(it->key);
    // An event takes the first plotted row within one step before its time: the Pause the row at 0.49,
    // the Resume the row at 0.55; the rows from the one up to the other are gaps.
    ASSERT_EQ(gaps.size(), 2u);
    EXPECT_NEAR(gaps[0], 0.49, 1e-9);
    EXPECT_NEAR(gaps[1], 0.50, 1e-9);
    // The two close clicks go to consecutive rows; at step 8 they take the next plotted rows.
    std::vector<double> marks;
    for (const auto& m : w->FrameGrafik1->PointSeries(0)->Marks())
        marks.push_back(m.Time);
    ASSERT_GE(marks.size(), 3u);
    // The first click looks from 0.30 - 0.01 = 0.29 and takes that row. The second looks from
    // 0.291 and takes the row at 0.30.
    EXPECT_NEAR(marks[1], 0.29, 1e-9);
    EXPECT_NEAR(marks[2], 0.30, 1e-9);

    auto coarse = Open();
    coarse->LoadPass(0, 8);
    marks.clear();
    for (const auto& m : coarse->FrameGrafik1->PointSeries(1)->Marks())
        marks.push_back(m.Time);
    ASSERT_GE(marks.size(), 3u);
    EXPECT_NEAR(marks[1], 0.24, 1e-9); // first plotted row at or after 0.30 - 0.08
    // The second click would also fit the row at 0.24, but that one is taken, so it moves on by
    // one plotted row. The mark at index 0 is the Start.
    EXPECT_NEAR(marks[2], 0.32, 1e-9);
    // Its band breaks on the paused plotted row alone, the one at 0.48 (the Resume marks 0.60), on
    // every graph and both bounds.
    for (int g = 0; g < 3; ++g)
        for (TEnvelopeSeries* bound :
             {coarse->FrameGrafik1->EnvelopeLow(g), coarse->FrameGrafik1->EnvelopeHigh(g)}) {
            std::vector<double> breaks;
            for (auto it = bound->data()->constBegin(); it != bound->data()->constEnd(); ++it)
                if (std::isnan(it->value))
                    breaks.push_back(it->key);
            // Of 86 rows, 0 to 80 in steps of eight make 11 bounds. The paused one stays in the
            // series as a NaN, so it counts too.
            EXPECT_EQ(bound->data()->size(), 11) << g;
            ASSERT_EQ(breaks.size(), 1u) << g;
            EXPECT_NEAR(breaks[0], 0.48, 1e-9) << g;
        }
}

TEST_F(ChannelFixture, PositionTableAndDoubleClickTime) {
    WriteEvents(Example);
    WriteTable(3000);
    // Set after the table is written, so its times stay 0.01 s apart. With the averaging factor of
    // 10 the window again reckons with 100 rows per second.
    host->Rate = 1000;
    stroka.Sensors[0].AverFactor = 10;
    auto w = Open();
    // Rows outside the table are clamped: 5000 goes to the last row, 2999, and -3 to the first.
    const std::pair<int, int> positions[] = {{5000, 2999}, {-3, 0}, {0, 0}, {42, 42}};
    for (const auto& [d, row] : positions) {
        w->PositionTable(d);
        EXPECT_EQ(w->CurrentRow(), row) << d;
    }
    QTest::keyClick(w->DBGrid1, Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w->CurrentRow(), 2999);
    QTest::keyClick(w->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w->CurrentRow(), 0);
    const double time = 15.0; // inside the pause
    uint64_t bits = 0;
    std::memcpy(&bits, &time, sizeof bits);
    // The message carries two 32-bit numbers, so the double travels as its bit pattern, low half
    // first. The receiver must join the halves in the same order.
    PostWindowMessage(w.get(), WM_FRAME_TIME, uint32_t(bits), uint32_t(bits >> 32));
    QCoreApplication::sendPostedEvents(w.get());
    // A time within the pause goes to the Pause row.
    EXPECT_EQ(w->CurrentRow(), 1000);
}

TEST_F(ChannelFixture, MissingFilesShowTheirBoxAndLeaveTheWindowEmpty) {
    auto w = Open(); // no event file
    // The table is absent as well, yet a single box appears: a failed event list ends the opening
    // before the table is reported.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgIcon::Error);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Чтение списка событий"));
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Не найден файл со списком событий"));
    EXPECT_TRUE(w->DataOpenFailed());
    EXPECT_EQ(w->EventCount(), 0);
    w->show();
    QCoreApplication::sendPostedEvents(w.get());
    // The posted load must not count a channel whose data did not open.
    EXPECT_EQ(host->Loaded, 0);

    WriteEvents(Example);
    boxes.clear();
    auto noTable = Open();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgIcon::None);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Открытие файла"));
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Не найден файл с данными - \n") + noTable->DataPath());
    EXPECT_TRUE(noTable->DataOpenFailed());
    EXPECT_EQ(noTable->EventCount(), 4); // the events are still there for the list
}

// One unreadable row costs that row alone, and a row cut off at the end is not counted. The rest
// is plotted, with one warning that names the file.
TEST_F(ChannelFixture, DamagedTablesAreShownAsFarAsTheyCanBeRead) {
    WriteEvents(Example);
    WriteTable(64);
    const QString path = QString::fromStdString(File(TArchiveNames::DataTableFile(1)));
    {
        // Garble row 16's time and cut the file inside its last row.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        // Rows have a fixed length, so the file size divided by the 64 rows gives the offset of
        // any row. The time is the first field, so writing at the row's start damages it.
        const qint64 stride = file.size() / 64;
        file.seek(16 * stride);
        file.write("garbage!");
        file.resize(file.size() - stride / 2);
    }
    auto w = Open();
    // Half of the last row is gone, which leaves 63 whole ones.
    EXPECT_EQ(w->RecordCount(), 63);
    w->LoadPass(0, 8);
    EXPECT_EQ(Keys(*w, 0).size(), 8u - 1u + 2u); // rows 0 .. 56 but 16
    // The band has a bound for each plotted row read, in order, none for the garbled one.
    std::vector<double> bounds;
    const auto high = w->FrameGrafik1->EnvelopeHigh(0)->data();
    for (auto it = high->constBegin(); it != high->constEnd(); ++it)
        bounds.push_back(it->key);
    EXPECT_EQ(bounds, (std::vector<double>{0, 0.08, 0.24, 0.32, 0.40, 0.48, 0.56}));
    EXPECT_EQ(w->FrameGrafik1->EnvelopeLow(0)->data()->size(), 7);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Icon, TMsgIcon::Warning);
    EXPECT_TRUE(boxes[0].Text.contains(path));

    // A field description that does not match the rows.
    const std::string schema = TArchiveNames::SchemaPath(path.toStdString());
    // Describes rows without speed and power, which are shorter than those in the file, so the
    // window refuses to open the table.
    TArchiveLayout::DataTableSchema(1, false).Write(schema);
    boxes.clear();
    auto mismatch = Open();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Открытие файла"));
    EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("Ошибка при открытии файла с данными.\r\n")));
    EXPECT_TRUE(mismatch->DataOpenFailed());
}

// A field description that cannot serve the channel is refused with the opening box, whether the table
// has rows or not: fields beyond the rows (so that not one row fits), or no Time or BaseValue to plot.
TEST_F(ChannelFixture, SchemasThatCannotServeTheChannelAreRefused) {
    WriteEvents(Example);
    const struct {
        const char* what;
        int rows;
        int field;
        const char* name; // nullptr: the field moves to offset 999999 instead
    } cases[] = {
        {"a field beyond the rows", 20, 3, nullptr},
        {"a field beyond the rows of a table of one row", 1, 3, nullptr},
        {"no BaseValue", 20, 1, "Value"},
        {"no BaseValue in an empty table", 0, 1, "Value"},
        {"no Time in an empty table", 0, 0, "Clock"},
    };
    for (const auto& c : cases) {
        WriteTable(c.rows);
        // Taken fresh for each case, so one case's change does not reach the next.
        TTextSchema schema = TArchiveLayout::DataTableSchema(1, true);
        if (c.name)
            schema.fields[size_t(c.field)].name = c.name;
        else
            schema.fields[size_t(c.field)].offset = 999999;
        schema.Write(TArchiveNames::SchemaPath(File(TArchiveNames::DataTableFile(1))));
        boxes.clear();
        auto w = Open();
        ASSERT_EQ(boxes.size(), 1u) << c.what;
        EXPECT_EQ(boxes[0].Caption, QStringLiteral("Открытие файла")) << c.what;
        EXPECT_TRUE(boxes[0].Text.startsWith(QStringLiteral("Ошибка при открытии файла с данными.\r\n")))
            << c.what;
        EXPECT_TRUE(w->DataOpenFailed()) << c.what;
        // Refusal leaves no rows behind, even where the file itself holds 20.
        EXPECT_EQ(w->RecordCount(), 0) << c.what;
    }
}

// The first window stores its layout and is destroyed before the second reads it, so the values
// can come from the settings store alone.
TEST_F(ChannelFixture, LayoutRoundTripsThroughTheSettingsStore) {
    WriteEvents(Example);
    WriteTable(10);
    {
        auto w = Open();
        w->resize(800, 400);
        w->show();
        w->Splitter1->setSizes({300, 497});
        w->StoreLayout();
    }
    auto w = Open();
    w->resize(800, 400);
    w->show();
    // Called after the window is resized and shown, so the stored splitter position is applied to
    // a window that already has its size.
    w->LoadLayout();
    EXPECT_EQ(w->PTable->width(), 300);
    EXPECT_EQ(w->width(), 800);
    EXPECT_TRUE(boxes.empty());
}

// The table's own number reading must accept and refuse the same texts as TNumberFormat and give
// exactly the same doubles. Both decimal signs and exponents are covered, as are texts that are no
// number.
TEST_F(ChannelFixture, NumbersReadAsTheArchiveWritesThem) {
    const char* texts[] = {"12,35",  "-0.50", "0", "1E3", "-1,23E-2", "123456789012345678",
                           "12,3,4", "abc",   "",  "-"};
    {
        TTextTableWriter writer(File(TArchiveNames::DataTableFile(1)),
                                TArchiveLayout::DataTableSchema(1, false));
        for (const char* text : texts) {
            writer.Append();
            writer.SetField(1, text);
            writer.Post();
        }
    }
    TDataTable table(File(TArchiveNames::DataTableFile(1)));
    std::string row;
    for (int r = 0; r < int(std::size(texts)); ++r) {
        ASSERT_TRUE(table.ReadRow(r, row));
        double expected = 0, got = 0;
        // The field holds ten characters, so the 18-digit text is stored as 1234567890 and has to
        // be compared in that form.
        const bool ok = TNumberFormat::Parse(std::string(texts[r]).substr(0, 10), expected); // as stored
        EXPECT_EQ(table.FieldValue(row.data(), 1, got), ok) << texts[r];
        if (ok) {
            EXPECT_EQ(got, expected) << texts[r];
        }
    }
}

// The table object still believes in 3000 rows when the file shrinks. The cursor must stop at the
// last whole row, 999, and end the pass instead of handing out the half row as a damaged one.
TEST_F(ChannelFixture, PassOverATableCutShortSinceOpeningEndsAtItsNewEnd) {
    WriteTable(3000);
    const QString path = QString::fromStdString(File(TArchiveNames::DataTableFile(1)));
    TDataTable table(path.toStdString());
    ASSERT_EQ(table.RowCount(), 3000);
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 stride = file.size() / 3000;
        file.resize(1000 * stride + stride / 2); // another program cuts it inside row 1000
    }
    TDataTable::TCursor cursor(table, 0, 1);
    int64_t row = -1, last = -1, count = 0;
    bool intact = false;
    while (cursor.Next(row, intact)) {
        EXPECT_TRUE(intact);
        last = row;
        ++count;
    }
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(last, 999);
}

TEST_F(ChannelFixture, GridLearnsRowsInBatchesAsItIsSentToThem) {
    WriteTable(3000);
    TDataTable table(File(TArchiveNames::DataTableFile(1)));
    TDataTableModel model(table, {{table.FieldIndex("Time"), 8, "Время", true}}, nullptr, 100);
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_TRUE(model.canFetchMore({}));
    model.fetchMore({});
    EXPECT_EQ(model.rowCount(), 200);
    // Row 2500 needs at least 2501 rows, and the count grows in steps of 100, so it becomes 2600.
    model.EnsureRow(2500);
    EXPECT_EQ(model.rowCount(), 2600);
    EXPECT_EQ(model.data(model.index(2500, 0)).toString(), QStringLiteral("25.0000"));
    model.EnsureRow(2950);
    // The last batch is held to the table's 3000 rows, after which there is nothing more to fetch.
    EXPECT_EQ(model.rowCount(), 3000);
    EXPECT_FALSE(model.canFetchMore({}));
}

TEST_F(ChannelFixture, DamagedEventLinesAreReportedAndTheRestLoads) {
    WriteEvents({"1-Start (0.0000)", "?-Click (0.0500)", "3-End (0.1900)"});
    WriteTable(20);
    auto w = Open();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Caption, QStringLiteral("Чтение списка событий"));
    EXPECT_EQ(boxes[0].Text, QStringLiteral("\"?\" не является целым числом"));
    EXPECT_FALSE(w->DataOpenFailed());
    // The damaged line still counts as an event, so the numbering of the later ones does not
    // shift.
    EXPECT_EQ(w->EventCount(), 3);
    EXPECT_EQ(host->Cells.count(2), 0u); // the damaged line places nothing in the list
    EXPECT_EQ(host->Cells[3], QStringLiteral("3-End (0.1900)"));
    w->LoadPass(0, 8);
    EXPECT_EQ(Keys(*w, 0).size(), 3u + 2u);
}

TEST_F(ChannelFixture, EmptyTableLoadsNothingAndEndsItsPass) {
    WriteEvents(Example);
    WriteTable(0);
    auto w = Open();
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(w->RecordCount(), 0);
    w->show();
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_EQ(host->Loaded, 1);
    // With no rows there is no first time, so the two range points are absent too.
    EXPECT_TRUE(Keys(*w, 0).empty());
    // Positioning in an empty table must simply have no effect.
    w->PositionTable(5);
    w->APlotnostExecute();
    // The empty pass ended properly and a further one may run, which the host counts again.
    EXPECT_EQ(host->Loaded, 2);
}

TEST_F(ChannelFixture, ReadoutShowsTheTimeAndEveryShownGraphOfTheCurrentRow) {
    // Each field a value of its own: BaseValue r / 4, Speed 1000 + r, Power -r / 8.
    fieldValue = [](int r, int f) { return f == 1 ? r / 4.0 : f == 2 ? 1000 + r : -r / 8.0; };
    WriteEvents(Example);
    WriteTable(200);
    struct Case {
        const char* id;
        int graphs;
        bool speed, power; // shown besides the first graph
        int row;
        QStringList lines;
    };
    // The identifier selects both name and unit: 104000 reads as a force in N, while 008000 reads
    // as a moment with the unit N shown as kN. Graphs that are switched off have no line, even if
    // the channel has them.
    const Case cases[] = {
        {"104000", 1, false, false, 50, {"Время: 0.5000 с", "Сила: 12.5 N"}},
        {"008000", 3, false, false, 7, {"Время: 0.0700 с", "Момент: 1.75 kN"}},
        {"008000",
         3,
         true,
         true,
         130,
         {"Время: 1.3000 с", "Момент: 32.5 kN", "Скорость: 1130 rpm", "Мощность: -16.25 kW"}},
    };
    for (const Case& c : cases) {
        stroka.Sensors[0].IDDatch = c.id;
        stroka.Sensors[0].KolGraf = c.graphs;
        stroka.Sensors[0].NBaseVal = "N";
        auto w = Open();
        if (c.speed)
            w->FrameGrafik1->ASpeedVisible->trigger();
        if (c.power)
            w->FrameGrafik1->APowerVisible->trigger();
        w->PositionTable(c.row);
        EXPECT_EQ(w->FrameGrafik1->Cursor()->ReadoutLines(), c.lines) << c.id << " row " << c.row;
    }
}

TEST_F(ChannelFixture, CursorFollowsTheTableADoubleClickAndAnEvent) {
    WriteEvents(Example);
    WriteTable(3000);
    // The times were written at 100 per second, so the higher rate must come after WriteTable,
    // together with the factor of 10.
    host->Rate = 1000;
    stroka.Sensors[0].AverFactor = 10; // 100 rows per second, as the table's times
    auto w = Open();
    w->show();
    QCoreApplication::sendPostedEvents(w.get()); // the first pass
    TFrameGrafik* frame = w->FrameGrafik1;
    // Gives -1 when there is no cursor, a time that no row of this table has.
    auto cursorTime = [&] { return frame->Cursor()->Cursor() ? frame->Cursor()->Cursor()->Time : -1.0; };
    EXPECT_EQ(cursorTime(), 0.0);
    w->PositionTable(420);
    EXPECT_NEAR(cursorTime(), 4.2, 1e-9);
    QTest::keyClick(w->DBGrid1, Qt::Key_Down);
    EXPECT_NEAR(cursorTime(), 4.21, 1e-9);

    // A double-click at 15 s, inside the pause, goes to the pause's row.
    frame->Chart1->xAxis->setRange(0, 30);
    // The replot brings the axis rectangle up to date, so the pixel computed next really lies at
    // 15 s.
    frame->Chart1->replot();
    const QPoint at(int(std::lround(frame->Chart1->xAxis->coordToPixel(15.0))),
                    frame->Chart1->axisRect()->rect().center().y());
    QTest::mouseDClick(frame->Chart1, Qt::LeftButton, Qt::NoModifier, at);
    QCoreApplication::sendPostedEvents(w.get());
    EXPECT_NEAR(cursorTime(), 10.0, 1e-9);

    // An event chosen in the main window's list: the table goes to its row, the chart centres on it.
    const TChannelEvent& resume = w->Event(2);
    // The event's row is absolute and the table counts from the base event, so the base is
    // subtracted. Here the base is 0 and the row is 1001.
    w->PositionTable(resume.RowIndex - w->BaseIndex());
    w->CenterOnTime(resume.Time);
    EXPECT_NEAR(cursorTime(), 10.01, 1e-9); // the row after the pause's
    EXPECT_TRUE(frame->Chart1->xAxis->range().contains(cursorTime()));
}

// The second cursor stays where it was set while the first moves on with the table. The readout
// shows the first cursor's values and then first minus second, so differences are negative when
// the first lies to the left.
TEST_F(ChannelFixture, SecondCursorMarksARangeAndTheReadoutShowsTheDifferences) {
    fieldValue = [](int r, int f) { return f == 1 ? r / 4.0 : f == 2 ? 1000 + r : -r / 8.0; };
    WriteEvents(Example);
    WriteTable(200);
    auto w = Open();
    w->show();
    QCoreApplication::sendPostedEvents(w.get());
    TChartCursor* cursor = w->FrameGrafik1->Cursor();
    EXPECT_FALSE(w->CursorRange());
    w->PositionTable(150);
    w->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w->DBGrid1, Qt::Key_Insert); // the second cursor where the cursor is
    w->PositionTable(30);
    ASSERT_TRUE(w->CursorRange());
    // The range is ordered by time, whichever of the cursors comes first.
    EXPECT_NEAR(w->CursorRange()->first, 0.3, 1e-9);
    EXPECT_NEAR(w->CursorRange()->second, 1.5, 1e-9);
    // At row 30 the moment is 7.5 and at row 150 it is 37.5, which makes the difference -30.0, and
    // 0.3 - 1.5 gives the interval of -1.2 s.
    EXPECT_EQ(cursor->ReadoutLines(), (QStringList{"Время: 0.3000 с", "Момент: 7.5 kNm",
                                                   "Интервал: -1.2000 с", "Момент, разность: -30.0 kNm"}));

    // From the context menu, at the pointer: the loaded sample nearest it (every eighth row so far).
    TFrameGrafik* frame = w->FrameGrafik1;
    frame->Chart1->xAxis->setRange(0, 2);
    frame->Chart1->replot();
    const QPoint at(int(std::lround(frame->Chart1->xAxis->coordToPixel(0.97))),
                    frame->Chart1->axisRect()->rect().center().y());
    cursor->MenuAt(at);
    cursor->ASecondCursorHere->trigger();
    ASSERT_TRUE(w->CursorRange());
    // After the first pass the samples next to 0.97 s are rows 96 and 104, and 0.96 is the nearer.
    EXPECT_NEAR(w->CursorRange()->second, 0.96, 1e-9);
    QTest::keyClick(w->DBGrid1, Qt::Key_Delete);
    EXPECT_FALSE(w->CursorRange());
}
