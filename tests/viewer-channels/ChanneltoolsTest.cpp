// The channel window's measuring tools on a recorded experiment of known rows: the statistics panel and
// the CSV export against what `arx` gives for the same range, the clipboard text, the pictures and the
// printout, and a cancelled export.
#include "Channeltools.h"
#include "Arxexpected.h"
#include "Channelanalysis.h"
#include "Channelexport.h"
#include "Chartcursor.h"
#include "Contentstable.h"
#include "GrafikFrm.h"
#include "KanalProsm.h"
#include "Recordedarchive.h"
#include "Statisticspanel.h"
#include "Workprogress.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// A host with just enough behaviour for the window: the archive folder, a fixed rate and one
// quantity name. The notifications do nothing, so the tests look at the window and its tools
// alone.
class TToolsHost : public TChannelHost {
public:
    QString Root;
    QWidget* HostWindow() override { return nullptr; }
    QString ArchiveDir() const override { return Root; }
    int RecordingRate() const override { return 1000; }
    QString QuantityName(int kind) const override { return kind == 1 ? QStringLiteral("Сила") : QString(); }
    void SetCurrentChannel(int) override {}
    void SetEventRowCount(int) override {}
    void SetEventCell(int, const QString&) override {}
    void FillEventList() override {}
    void StartProgress(int) override {}
    void StepProgress() override {}
    void CountLoadedChannel() override {}
};

// A file that cannot be opened gives the same empty result as an empty file, so callers also check
// the content or its size.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Seventeen significant digits bring a double back unchanged when parsed, so the tool works with
// exactly the bounds the test uses and no row at an edge is gained or lost.
QString Exact(double value) {
    return QString::asprintf("%.17g", value);
}

// Each test gets its own recorded archive, host and output folder. The contents row read in the
// constructor is what Open hands to the channel window.
struct ChannelTools : ::testing::Test {
    analysis_test::TRecordedArchive archive;
    std::shared_ptr<TToolsHost> host = std::make_shared<TToolsHost>();
    QTemporaryDir out;
    TStroka stroka;

    ChannelTools() {
        // Set before any window is created, so settings are looked up in the temporary folder and
        // not in the user's own.
        qputenv("XDG_CONFIG_HOME", out.filePath("config").toUtf8());
        host->Root = QString::fromStdString(archive.Root());
        stroka = TContentsTable(archive.Root() + "/Contents.dbf").ReadRow(0);
    }
    // The hook is global state; clearing it keeps a test that cancels dialogs from affecting the
    // next one.
    ~ChannelTools() override { TWorkProgress::SetHook({}); }

    std::unique_ptr<TFKanalProsm> Open(int slot) {
        auto window = std::make_unique<TFKanalProsm>(host, stroka, slot);
        window->resize(1000, 700);
        window->show();
        // Several rounds, because handling one posted event can post others, as layout and first
        // painting do.
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        return window;
    }
    // The panel's figures are computed off the interface thread: waits until they are in.
    static void WaitForFigures(TFKanalProsm& window) {
        QElapsedTimer waited;
        waited.start();
        // Busy turns false through events delivered here, so the loop must keep processing them.
        // After 60 s it gives up and the expectation below reports it, so a stuck read cannot hang
        // the run.
        while (window.Tools()->Busy() && waited.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(window.Tools()->Busy());
    }
    // Moves the axis itself, without a toolbar button. The tools take this visible range unless
    // two cursors are set.
    static void ShowRange(TFKanalProsm& window, double from, double to) {
        window.FrameGrafik1->Chart1->xAxis->setRange(from, to);
    }
    // `arx export` of the channel's rows from..to into a file of its own; its bytes.
    QByteArray ArxExport(int slot, double from, double to) {
        const QString path = out.filePath(QStringLiteral("arx-%1.csv").arg(slot));
        QProcess arx;
        // Runs the real command-line tool as a separate process, which makes its output a
        // reference independent of the viewer's export code.
        arx.start(QStringLiteral(NX_ARX_PATH), {"export", host->Root, "1", "--channel", QString::number(slot),
                                                "--from", Exact(from), "--to", Exact(to), "-o", path});
        EXPECT_TRUE(arx.waitForFinished(60000));
        EXPECT_EQ(arx.exitCode(), 0) << arx.readAllStandardError().toStdString();
        return ReadAll(path);
    }
    // A missing item reads as an empty string, so the helper also works on a table not filled yet
    // and matches the empty cells ArxStats writes for absent times.
    static QStringList Cells(const QTableWidget* table, int row, std::initializer_list<int> columns) {
        QStringList cells;
        for (int c : columns)
            cells << (table->item(row, c) ? table->item(row, c)->text() : QString());
        return cells;
    }
};

} // namespace

// Checks three parts of the panel against the same reference: the range table, the row count in
// the summary and the segment table.
TEST_F(ChannelTools, StatisticsPanelGivesArxFiguresForTheVisibleRange) {
    struct TCase {
        int slot;
        double from, to;
    };
    // A range across the pause on the torque channel; the whole force channel.
    for (const TCase c : {TCase{1, 0.505, 3.255}, TCase{2, -1, 10}}) {
        SCOPED_TRACE(c.slot);
        auto window = Open(c.slot);
        ShowRange(*window, c.from, c.to);
        window->Tools()->AStatistics->trigger();
        WaitForFigures(*window);
        TStatisticsPanel* panel = window->Tools()->Panel();
        ASSERT_TRUE(panel->isVisible());
        EXPECT_FALSE(panel->Reading());
        const TArxFigures expected = ArxStats(archive.Root(), c.slot, c.from, c.to);
        ASSERT_EQ(panel->RangeTable->rowCount(), int(expected.quantities.size()));
        // Column 0 holds the quantity's name, which the reference figures do not have, so the
        // comparison starts at column 1.
        for (int r = 0; r < panel->RangeTable->rowCount(); ++r)
            EXPECT_EQ(Cells(panel->RangeTable, r, {1, 2, 3, 4, 5, 6, 7, 8}), expected.quantities[size_t(r)]);
        // The comma closes the number, so an expected 27 cannot be found inside 275.
        EXPECT_TRUE(panel->Summary->text().contains(QStringLiteral("строк %1,").arg(expected.rows)))
            << panel->Summary->text().toStdString();
        QStringList segments;
        for (int r = 0; r < panel->SegmentTable->rowCount(); ++r) {
            // Column 5 tells a pause from a recorded segment. It is left out of the joined line
            // because the reference has no such field, and a pause contributes just its five
            // common fields.
            const bool paused = panel->SegmentTable->item(r, 5)->text() == QStringLiteral("пауза");
            segments << (paused ? Cells(panel->SegmentTable, r, {0, 1, 2, 3, 4})
                                : Cells(panel->SegmentTable, r, {0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}))
                            .join(u'|');
        }
        EXPECT_EQ(segments, expected.segments);
        EXPECT_GE(segments.size(), 5); // the known experiment's five segments, the pause one of them
    }
}

TEST_F(ChannelTools, TwoCursorsChooseTheRangeOverTheVisibleOne) {
    auto window = Open(1);
    // The visible range is made far wider than the cursors' range, so figures taken from the wrong
    // one would differ.
    ShowRange(*window, -1, 10);
    // The second cursor is switched on between two moves to different rows, 1200 and then 300, so
    // the cursors enclose a real range.
    window->PositionTable(1200);
    window->FrameGrafik1->Cursor()->ASecondCursor->trigger();
    window->PositionTable(300);
    const auto cursors = window->CursorRange();
    // CursorRange is empty unless there is a range to give; the assertion guards the dereference
    // below.
    ASSERT_TRUE(cursors);
    window->Tools()->AStatistics->trigger();
    WaitForFigures(*window);
    TStatisticsPanel* panel = window->Tools()->Panel();
    EXPECT_EQ(panel->Heading->text(), QStringLiteral("Статистика между курсорами"));
    const TArxFigures expected = ArxStats(archive.Root(), 1, cursors->first, cursors->second);
    ASSERT_EQ(panel->RangeTable->rowCount(), int(expected.quantities.size()));
    for (int r = 0; r < panel->RangeTable->rowCount(); ++r)
        EXPECT_EQ(Cells(panel->RangeTable, r, {1, 2, 3, 4, 5, 6, 7, 8}), expected.quantities[size_t(r)]);
}

TEST_F(ChannelTools, PanelFollowsTheVisibleRangeAndCopiesAsTabSeparatedText) {
    auto window = Open(1);
    ShowRange(*window, 0, 1);
    window->Tools()->AStatistics->trigger();
    TStatisticsPanel* panel = window->Tools()->Panel();
    // The range changes straight after the trigger, with no wait for the first figures. The panel
    // must end up with the figures of 1.5 to 3.5 even if those of 0 to 1 were still being
    // computed.
    ShowRange(*window, 1.5, 3.5);
    const TArxFigures expected = ArxStats(archive.Root(), 1, 1.5, 3.5);
    QElapsedTimer waited;
    waited.start();
    // Waits for the expected content and not for Busy, since figures of the earlier range may
    // arrive first. Until the table has rows, Cells gives empty strings and the loop goes on.
    while (Cells(panel->RangeTable, 0, {1, 2, 3, 4, 5, 6, 7, 8}) != expected.quantities[0] &&
           waited.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(Cells(panel->RangeTable, 0, {1, 2, 3, 4, 5, 6, 7, 8}), expected.quantities[0]);

    panel->CopyButton->click();
    const QString text = QApplication::clipboard()->text();
    EXPECT_EQ(text, panel->ClipboardText());
    const QStringList lines = text.split(u'\n');
    // The range table's header, then its first quantity's line, cell for cell.
    int header = 0;
    // The range table is not the first thing in the text, so its header is searched for. If it is
    // absent the index reaches the end and the assertion below stops the test before an invalid
    // access.
    while (header < lines.size() && !lines[header].startsWith(QStringLiteral("Величина\t")))
        ++header;
    ASSERT_LT(header + 1, lines.size()) << text.toStdString();
    EXPECT_EQ(lines[header + 1].split(u'\t'), Cells(panel->RangeTable, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(lines[header].split(u'\t').size(), panel->RangeTable->columnCount());
    EXPECT_TRUE(text.contains(panel->SegmentTable->item(0, 0)->text() + u'\t'));
}

// The panel's first figures come from one pass that keeps no rows; a range changed later reads them, and
// the ranges after it and the CSV come from the rows read.
TEST_F(ChannelTools, FirstFiguresKeepNoRowsLaterRangesReadThem) {
    auto window = Open(1);
    TStatisticsPanel* panel = window->Tools()->Panel();
    ShowRange(*window, 0.505, 3.255);
    window->Tools()->AStatistics->trigger();
    WaitForFigures(*window);
    // The first pass delivered its figures without keeping the rows, which is the state the next
    // steps start from.
    EXPECT_FALSE(window->Tools()->Analysis().HasData());
    EXPECT_EQ(Cells(panel->RangeTable, 0, {1, 2, 3, 4, 5, 6, 7, 8}),
              ArxStats(archive.Root(), 1, 0.505, 3.255).quantities[0]);
    // The first of these ranges causes the rows to be read, the second is answered from them.
    // Waiting for Busy as well as for the figures keeps the HasData check from running in the
    // middle of a read.
    for (const auto& [from, to] : {std::pair{1.5, 3.5}, std::pair{0.25, 0.75}}) {
        ShowRange(*window, from, to);
        const TArxFigures expected = ArxStats(archive.Root(), 1, from, to);
        QElapsedTimer waited;
        waited.start();
        while ((window->Tools()->Busy() ||
                Cells(panel->RangeTable, 0, {1, 2, 3, 4, 5, 6, 7, 8}) != expected.quantities[0]) &&
               waited.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_EQ(Cells(panel->RangeTable, 0, {1, 2, 3, 4, 5, 6, 7, 8}), expected.quantities[0]);
        EXPECT_TRUE(window->Tools()->Analysis().HasData());
    }
    // The visible range is still the last one of the loop, 0.25 to 0.75, so the tool is asked for
    // the same bounds.
    const QString path = out.filePath(QStringLiteral("after-panel.csv"));
    ASSERT_TRUE(window->Tools()->ExportCsv(path));
    EXPECT_EQ(ReadAll(path), ArxExport(1, 0.25, 0.75));
}

TEST_F(ChannelTools, CsvOfTheVisibleRangeIsWhatArxExportWrites) {
    struct TCase {
        int slot;
        double from, to;
    };
    for (const TCase c : {TCase{1, 0.995, 3.005}, TCase{2, 0.25, 0.75}}) {
        SCOPED_TRACE(c.slot);
        auto window = Open(c.slot);
        ShowRange(*window, c.from, c.to);
        const QString path = out.filePath(QStringLiteral("viewer-%1.csv").arg(c.slot));
        ASSERT_TRUE(window->Tools()->ExportCsv(path));
        const QByteArray written = ReadAll(path);
        // Compared byte for byte, so separators, number format and line ends count too.
        EXPECT_EQ(written, ArxExport(c.slot, c.from, c.to));
        // Guards against a hollow match: two files that could not be read would also compare
        // equal.
        EXPECT_GT(written.count('\n'), 10);
    }
}

// Cancels at three points: a read stopped from the panel, a window destroyed during its read, and
// a CSV export stopped from the progress dialog.
TEST_F(ChannelTools, CancelledWorkLeavesNoFileAndNoPanel) {
    auto window = Open(1);
    TStatisticsPanel* panel = window->Tools()->Panel();
    // Reading the rows, cancelled from the panel: no panel, and none of its figures later.
    window->Tools()->AStatistics->trigger();
    ASSERT_TRUE(panel->isVisible());
    // No events have been processed since the trigger, so the result cannot have been delivered
    // yet and the panel is still reading.
    ASSERT_TRUE(panel->Reading());
    EXPECT_TRUE(panel->CancelButton->isVisible());
    panel->CancelButton->click();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(window->Tools()->AStatistics->isChecked());
    EXPECT_FALSE(window->Tools()->Busy());
    // Gives a late result from the worker the chance to arrive; it must neither show the panel
    // again nor fill its table.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(panel->RangeTable->rowCount(), 0);
    // A second start must work normally, which shows that cancelling leaves no stale state behind.
    window->Tools()->AStatistics->trigger();
    WaitForFigures(*window);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->Reading());
    EXPECT_GT(panel->RangeTable->rowCount(), 0);
    EXPECT_GT(panel->SegmentTable->rowCount(), 0);

    // A window closed while its rows are read ends the read and goes.
    auto closed = Open(2);
    closed->Tools()->AStatistics->trigger();
    // Destroys the window without waiting. The step passes by neither hanging nor crashing.
    closed.reset();

    // Writing the CSV, cancelled: an earlier file stays as it was, no part of the new one is left.
    QDir folder(out.filePath(QStringLiteral("export")));
    folder.mkpath(QStringLiteral("."));
    const QString path = folder.filePath(QStringLiteral("range.csv"));
    QFile earlier(path);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier\n");
    earlier.close();
    // Cancels each progress dialog as the hook receives it, so the export is stopped without
    // anyone at the screen.
    TWorkProgress::SetHook([](QProgressDialog& dialog) { dialog.cancel(); });
    EXPECT_FALSE(window->Tools()->ExportCsv(path));
    EXPECT_EQ(ReadAll(path), QByteArray("earlier\n"));
    // Hidden files are listed too, so a temporary file left beside the target would be noticed.
    EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("range.csv")});
}

// The file suffix decides the format, and the first bytes of each file show that the content
// really is of that format.
TEST_F(ChannelTools, ChartAsPictureOfTheChosenSizeAndPrinted) {
    auto window = Open(1);
    struct TCase {
        const char* file;
        QByteArray start;
    };
    for (const TCase& c :
         {TCase{"chart.png", "\x89PNG"}, TCase{"chart.pdf", "%PDF"}, TCase{"chart.svg", "<?xml"}}) {
        SCOPED_TRACE(c.file);
        const QString path = out.filePath(QString::fromLatin1(c.file));
        ASSERT_TRUE(window->Tools()->SavePicture(path, QSize(640, 360)));
        EXPECT_TRUE(ReadAll(path).startsWith(c.start));
    }
    // The requested size counts as pixels in the PNG and as the view box in the SVG.
    EXPECT_EQ(QImage(out.filePath(QStringLiteral("chart.png"))).size(), QSize(640, 360));
    EXPECT_TRUE(ReadAll(out.filePath(QStringLiteral("chart.svg"))).contains("viewBox=\"0 0 640 360\""));
    // An unknown suffix is refused before anything is written.
    EXPECT_FALSE(window->Tools()->SavePicture(out.filePath(QStringLiteral("chart.bmpx")), QSize(640, 360)));
    EXPECT_FALSE(QFile::exists(out.filePath(QStringLiteral("chart.bmpx"))));

    // Printing into a PDF file needs no printer on the machine.
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(out.filePath(QStringLiteral("printed.pdf")));
    ASSERT_TRUE(window->Tools()->Print(printer));
    EXPECT_TRUE(ReadAll(out.filePath(QStringLiteral("printed.pdf"))).startsWith("%PDF"));
}
