// A three-graph channel written by the library, opened in a channel window.
//
// The first picture, with the envelope of the rows the first pass skips, against one sequential read of
// the data file, for 1,000,000 and 10,000,000 rows, in the process's first channel window and in a later
// one: each round runs in a fresh process of this program (`--picture <archive> <rows>`), so that the
// first window pays what a first window pays (fonts, styles, the chart library's set-up); the ratios are
// printed with their range over the rounds. The same child process gives the peak memory after every
// density pass against the plotted points' own size (a time and three values per row, as doubles), and the
// processor time the first window's first picture took, over all threads and on the interface thread:
// with the wall time it tells whether the picture waits on the workers (many processors busy) or on the
// interface thread.
//
// Then, for 10,000,000 rows in this process: each density pass per plotted row against the first, a
// redraw while panning against a bare chart holding the same points, the redraw while the cursor's
// read-out and tracker follow the mouse against the bare chart's redraw, and the statistics panel of the
// whole channel (the range's and the segments' statistics of every row by the analysis library, from the
// button to the figures painted) against one read of the file. `--benchmark_filter` runs some of the cases
// (FloorRead with those compared to it); the picture rounds run with FirstPicture.
#include "Channelanalysis.h"
#include "Channelhost.h"
#include "Channeltools.h"
#include "Chartcursor.h"
#include "Contentstable.h"
#include "GrafikFrm.h"
#include "Processmemory.h"
#include "Recording.h"
#include "Statisticspanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr int64_t Rows = 10'000'000;
constexpr int Rate = 5000;
constexpr int Rounds = 5;

struct TState {
    QTemporaryDir Root;
    std::shared_ptr<TStandaloneHost> Host = std::make_shared<TStandaloneHost>();
    TStroka Stroka;
    QString DataPath;
    std::unique_ptr<TFKanalProsm> Window;
    std::unique_ptr<QCustomPlot> Bare;
    double FloorMs = 0, FirstMs = 0;
    double PassNsPerRow[4] = {};
    double PanFrameMs = 0, PanBareMs = 0;
    double StatisticsMs = 0, RangeMs = 0, SegmentsMs = 0;
    int StatisticsReplots = 0;
    double FollowMs = 0, ReadoutRedrawMs = 0, PlainRedrawMs = 0, BareRedrawMs = 0;
};
TState* State = nullptr;

double FirstPicture(TState& state);

double ReadFileOnce(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    std::vector<char> block(1 << 20);
    QElapsedTimer timer;
    timer.start();
    int64_t sum = 0;
    while (const qint64 got = file.read(block.data(), qint64(block.size()))) {
        if (got < 0)
            break;
        sum += block[size_t(got - 1)];
    }
    benchmark::DoNotOptimize(sum);
    return timer.nsecsElapsed() / 1e6;
}

void BM_FloorRead(benchmark::State& s) {
    ReadFileOnce(State->DataPath); // into the page cache
    for (auto _ : s)
        State->FloorMs = ReadFileOnce(State->DataPath);
}

void BM_FirstPicture(benchmark::State& s) {
    for (auto _ : s) {
        State->FirstMs = FirstPicture(*State);
        State->PassNsPerRow[0] = State->FirstMs * 1e6 / (Rows / 8);
    }
}

void BM_DensityPass(benchmark::State& s) {
    const int pass = int(s.range(0));
    const int64_t plotted = pass == 3 ? Rows / 2 : pass == 2 ? Rows / 4 : Rows / 8;
    for (auto _ : s) {
        QElapsedTimer timer;
        timer.start();
        State->Window->APlotnostExecute();
        State->Window->FrameGrafik1->Chart1->replot();
        State->PassNsPerRow[pass] = timer.nsecsElapsed() / double(plotted);
    }
    s.counters["ns_per_row"] = State->PassNsPerRow[pass];
}

double Pan(QCustomPlot* chart, benchmark::State& s) {
    double from = 100, total = 0;
    int64_t count = 0;
    for (auto _ : s) {
        chart->xAxis->setRange(from, from + 10);
        QElapsedTimer timer;
        timer.start();
        chart->replot(QCustomPlot::rpImmediateRefresh);
        total += timer.nsecsElapsed() / 1e6;
        ++count;
        from += 1;
    }
    return count ? total / count : 0;
}

void BM_PanRedrawFrame(benchmark::State& s) {
    State->PanFrameMs = Pan(State->Window->FrameGrafik1->Chart1, s);
}

void BM_PanRedrawBareChart(benchmark::State& s) {
    if (!State->Bare) {
        TFrameGrafik* frame = State->Window->FrameGrafik1;
        State->Bare = std::make_unique<QCustomPlot>();
        State->Bare->resize(frame->Chart1->size());
        State->Bare->setAntialiasedElements(frame->Chart1->antialiasedElements());
        State->Bare->setNotAntialiasedElements(frame->Chart1->notAntialiasedElements());
        for (int g = 0; g < 3; ++g) {
            QCPAxis* axis = g == 0 ? State->Bare->yAxis : State->Bare->axisRect()->addAxis(QCPAxis::atLeft);
            QCPGraph* graph = State->Bare->addGraph(State->Bare->xAxis, axis);
            graph->setData(frame->LineSeries(g)->data()); // the same points, shared
            graph->setPen(frame->LineSeries(g)->pen());
            axis->setRange(frame->LineSeries(g)->valueAxis()->range());
        }
        State->Bare->show();
    }
    State->PanBareMs = Pan(State->Bare.get(), s);
}

void BM_StatisticsWholeChannel(benchmark::State& s) {
    if (!State->Window)
        FirstPicture(*State); // the case run on its own: its window
    TFKanalProsm& window = *State->Window;
    TFrameGrafik* frame = window.FrameGrafik1;
    TChannelTools* tools = window.Tools();
    frame->Cursor()->SetSecond(std::nullopt); // the visible range, not the one between the cursors
    for (auto _ : s) {
        frame->TBNullHorisClick();
        frame->Chart1->xAxis->setRange(-1, 1e9); // every row
        frame->Chart1->replot(); // the picture of the whole channel drawn before the timing, not in it
        QCoreApplication::processEvents();
        int replots = 0;
        const auto counting =
            QObject::connect(frame->Chart1, &QCustomPlot::afterReplot, [&replots] { ++replots; });
        QElapsedTimer timer;
        timer.start();
        // Shows the panel; every row is read and the range's and the segments' statistics computed, off
        // this thread, while this one lays the window out again. Timed until the figures are painted.
        tools->AStatistics->trigger();
        while (tools->Busy())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        tools->Panel()->repaint();
        State->StatisticsMs = timer.nsecsElapsed() / 1e6;
        QObject::disconnect(counting);
        State->StatisticsReplots = replots;
    }
    // Its parts once the rows are in (the panel's first figures come without them: read them now): the
    // range's statistics, and the segments', each with its table.
    tools->Analysis().Data(&window);
    TStatisticsPanel* panel = tools->Panel();
    QElapsedTimer timer;
    timer.start();
    panel->ShowRange(tools->Analysis(), -1, 1e9, false);
    State->RangeMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    panel->ShowSegments(tools->Analysis());
    State->SegmentsMs = timer.nsecsElapsed() / 1e6;
    s.counters["rows"] = double(panel->RangeTable->rowCount());
    s.counters["replots"] = State->StatisticsReplots;
}

// The view both redraws below share: ten seconds of every row, the three graphs shown.
constexpr double FollowFrom = 100, FollowTo = 110;

void ShowFollowView(QCustomPlot* chart) {
    chart->xAxis->setRange(FollowFrom, FollowTo);
    chart->replot(QCustomPlot::rpImmediateRefresh);
}

// The mouse moving over the plot with the read-out shown: each move places the tracker on the nearest
// loaded sample and draws the picture again, up to the screen.
void BM_ReadoutFollowsMouse(benchmark::State& s) {
    TFKanalProsm& window = *State->Window;
    TFrameGrafik* frame = window.FrameGrafik1;
    for (QAction* action : {frame->ASpeedVisible, frame->APowerVisible})
        if (!action->isChecked())
            action->trigger();
    ShowFollowView(frame->Chart1);
    window.PositionTable(int(FollowFrom * Rate) + Rate * 2);
    frame->Cursor()->ASecondCursor->trigger();
    window.PositionTable(int(FollowFrom * Rate) + Rate * 7);
    const QRect plot = frame->Chart1->axisRect()->rect();
    double total = 0;
    int64_t count = 0;
    for (auto _ : s) {
        const QPointF at(plot.left() + (count * 7) % plot.width(), plot.top() + plot.height() / 2);
        QElapsedTimer timer;
        timer.start();
        QMouseEvent move(QEvent::MouseMove, at, frame->Chart1->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(frame->Chart1, &move);
        frame->Chart1->repaint();
        total += timer.nsecsElapsed() / 1e6;
        ++count;
    }
    State->FollowMs = count ? total / count : 0;
    // A redraw of everything with the cursors, the read-out and the tracker on it, as after a zoom, and
    // the same redraw with them hidden.
    auto redraw = [chart = frame->Chart1] {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < 10; ++i)
            chart->replot(QCustomPlot::rpImmediateRefresh);
        return timer.nsecsElapsed() / 1e6 / 10;
    };
    State->ReadoutRedrawMs = redraw();
    frame->Cursor()->setVisible(false);
    State->PlainRedrawMs = redraw();
    frame->Cursor()->setVisible(true);
}

void BM_BareRedraw(benchmark::State& s) {
    ShowFollowView(State->Bare.get());
    double total = 0;
    int64_t count = 0;
    for (auto _ : s) {
        QElapsedTimer timer;
        timer.start();
        State->Bare->replot(QCustomPlot::rpImmediateRefresh);
        total += timer.nsecsElapsed() / 1e6;
        ++count;
    }
    State->BareRedrawMs = count ? total / count : 0;
}

// The recording of `rows` rows kept in its own folder under `archive`, made when it is not there yet.
bool Recording(const QString& archive, int64_t rows, QString& root) {
    root = QDir(archive).filePath(QStringLiteral("rows%1").arg(rows));
    QDir().mkpath(root);
    if (QFile::exists(QDir(root).filePath("Contents.dbf")))
        return true;
    std::printf("recording %lld rows through the data saver...\n", static_cast<long long>(rows));
    std::fflush(stdout);
    return RecordExperiment({root.toStdString(), Rate, rows, false});
}

void Open(TState& state, const QString& root) {
    state.Host->Root = root;
    state.Host->Rate = Rate;
    state.Stroka = TContentsTable(QDir(root).filePath("Contents.dbf").toStdString()).ReadRow(0);
    state.DataPath =
        QDir(root).filePath(QString(state.Stroka.ImDirData).replace('\\', '/') + "/DataChannel1.txt");
}

// The first picture of a new channel window, in ms: from its construction to the first pass's replot.
double FirstPicture(TState& state) {
    QElapsedTimer timer;
    timer.start();
    state.Window = std::make_unique<TFKanalProsm>(state.Host, state.Stroka, 1);
    state.Window->resize(1100, 620);
    state.Window->show();
    QCoreApplication::sendPostedEvents(state.Window.get()); // the deferred load: the first pass
    state.Window->FrameGrafik1->Chart1->replot();
    return timer.nsecsElapsed() / 1e6;
}

// Processor time in ms, of the whole process or of the calling thread.
double ProcessorMs(clockid_t clock) {
    timespec time{};
    clock_gettime(clock, &time);
    return time.tv_sec * 1e3 + time.tv_nsec / 1e6;
}

// One round in a process of its own: the floor, the first window's first picture and its processor time,
// after its density passes the peak memory; then a later window's first picture. One line of figures.
int PictureRound(const QString& root) {
    TState state;
    Open(state, root);
    ReadFileOnce(state.DataPath); // into the page cache
    double floor = 1e300;
    for (int k = 0; k < 3; ++k)
        floor = std::min(floor, ReadFileOnce(state.DataPath));
    const int64_t baselineKb = StatusKb("VmRSS:");
    ResetPeak();
    const double processBefore = ProcessorMs(CLOCK_PROCESS_CPUTIME_ID);
    const double threadBefore = ProcessorMs(CLOCK_THREAD_CPUTIME_ID);
    const double first = FirstPicture(state);
    const double processUsed = ProcessorMs(CLOCK_PROCESS_CPUTIME_ID) - processBefore;
    const double threadUsed = ProcessorMs(CLOCK_THREAD_CPUTIME_ID) - threadBefore;
    for (int pass = 1; pass <= 3; ++pass)
        state.Window->APlotnostExecute();
    const int64_t peakKb = StatusKb("VmHWM:");
    state.Window.reset();
    const double later = FirstPicture(state);
    state.Window.reset();
    std::printf("floor %.3f first %.3f later %.3f peak %.3f cpu %.3f interface %.3f\n", floor, first, later,
                (peakKb - baselineKb) / 1024.0, processUsed, threadUsed);
    return 0;
}

struct TRange {
    double Low = 1e300, High = -1e300;
    void Add(double v) {
        Low = std::min(Low, v);
        High = std::max(High, v);
    }
};

// The picture rounds for `rows` rows, each in a fresh process, and their ratios' ranges.
void PictureRounds(const char* program, const QString& root, int64_t rows) {
    TRange floor, first, later, firstRatio, laterRatio, memory, processor, busy, interfaceThread;
    const double pointsMb = rows * 32 / 1048576.0;
    for (int round = 0; round < Rounds; ++round) {
        QProcess child;
        child.start(QString::fromLocal8Bit(program),
                    {QStringLiteral("--picture"), root, QString::number(rows)});
        child.waitForFinished(-1);
        double f = 0, a = 0, b = 0, p = 0, c = 0, i = 0;
        const QByteArray line = child.readAllStandardOutput();
        if (std::sscanf(line.constData(), "floor %lf first %lf later %lf peak %lf cpu %lf interface %lf", &f,
                        &a, &b, &p, &c, &i) != 6) {
            std::printf("round %d failed: %s\n", round, line.constData());
            continue;
        }
        floor.Add(f);
        first.Add(a);
        later.Add(b);
        firstRatio.Add(a / f);
        laterRatio.Add(b / f);
        memory.Add(p / pointsMb);
        processor.Add(c);
        busy.Add(c / a);
        interfaceThread.Add(i);
    }
    const double target = rows >= 10'000'000 ? 2 : 3;
    std::printf("%lld rows, %d rounds: floor read %.0f-%.0f ms\n", static_cast<long long>(rows), Rounds,
                floor.Low, floor.High);
    std::printf("  first window: first picture %.0f-%.0f ms, / floor read %.2f-%.2f (target <= %.0f)\n",
                first.Low, first.High, firstRatio.Low, firstRatio.High, target);
    std::printf("  first window: processor time %.0f-%.0f ms (%.1f-%.1f processors busy), of it %.0f-%.0f ms "
                "on the interface thread\n",
                processor.Low, processor.High, busy.Low, busy.High, interfaceThread.Low,
                interfaceThread.High);
    std::printf("  later window: first picture %.0f-%.0f ms, / floor read %.2f-%.2f (target <= %.0f)\n",
                later.Low, later.High, laterRatio.Low, laterRatio.High, target);
    std::printf("  peak memory / points %.0f MiB: %.2f-%.2f (target <= 2)\n", pointsMb, memory.Low,
                memory.High);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    if (argc >= 3 && std::strcmp(argv[1], "--picture") == 0)
        return PictureRound(QString::fromLocal8Bit(argv[2]));
    TState state;
    State = &state;
    // NX_BENCH_ARCHIVE names a folder to keep the recordings in, so that later runs reuse them.
    const QString kept = qEnvironmentVariable("NX_BENCH_ARCHIVE");
    const QString archive = kept.isEmpty() ? state.Root.path() : kept;
    QString small, large;
    if (!Recording(archive, 1'000'000, small) || !Recording(archive, Rows, large))
        return 1;
    benchmark::Initialize(&argc, argv);
    // The picture rounds with the first picture's case: a filter that leaves it out leaves them out too.
    if (std::regex_search("FirstPicture", std::regex(benchmark::GetBenchmarkFilter()))) {
        PictureRounds(argv[0], small, 1'000'000);
        PictureRounds(argv[0], large, Rows);
    }
    Open(state, large);

    benchmark::RegisterBenchmark("FloorRead", BM_FloorRead)->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("FirstPicture", BM_FirstPicture)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    for (int pass = 1; pass <= 3; ++pass)
        benchmark::RegisterBenchmark("DensityPass", BM_DensityPass)
            ->Arg(pass)
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PanRedrawFrame", BM_PanRedrawFrame)
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PanRedrawBareChart", BM_PanRedrawBareChart)
        ->Iterations(30)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadoutFollowsMouse", BM_ReadoutFollowsMouse)
        ->Iterations(100)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareRedraw", BM_BareRedraw)->Iterations(30)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("StatisticsWholeChannel", BM_StatisticsWholeChannel)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    // The figures of the cases run (a filter may have left some out).
    for (int pass = 1; pass <= 3; ++pass)
        if (state.PassNsPerRow[pass] > 0)
            std::printf("density pass %d: %.1f ns per plotted row / first pass %.1f = %.2f (target <= 1)\n",
                        pass, state.PassNsPerRow[pass], state.PassNsPerRow[0],
                        state.PassNsPerRow[pass] / state.PassNsPerRow[0]);
    if (state.PanFrameMs > 0 && state.PanBareMs > 0)
        std::printf("pan redraw %.2f ms / bare chart %.2f ms = %.2f (target <= 1.5)\n", state.PanFrameMs,
                    state.PanBareMs, state.PanFrameMs / state.PanBareMs);
    if (state.FollowMs > 0 && state.BareRedrawMs > 0) {
        std::printf(
            "read-out following the mouse %.2f ms per move / bare redraw %.2f ms = %.2f (target <= 1.2)\n",
            state.FollowMs, state.BareRedrawMs, state.FollowMs / state.BareRedrawMs);
        std::printf(
            "full redraw with the read-out %.2f ms / without it %.2f ms = %.2f; / bare redraw = %.2f\n",
            state.ReadoutRedrawMs, state.PlainRedrawMs, state.ReadoutRedrawMs / state.PlainRedrawMs,
            state.ReadoutRedrawMs / state.BareRedrawMs);
    }
    if (state.StatisticsMs > 0 && state.FloorMs > 0) {
        std::printf("statistics of the whole channel %.0f ms / floor read %.0f ms = %.2f (target <= 2)\n",
                    state.StatisticsMs, state.FloorMs, state.StatisticsMs / state.FloorMs);
        std::printf("  the chart redrawn %d times meanwhile; from the rows read afterwards, the range's "
                    "statistics alone %.0f ms, the segments' %.0f ms\n",
                    state.StatisticsReplots, state.RangeMs, state.SegmentsMs);
    }
    state.Bare.reset();
    state.Window.reset();
    return 0;
}
