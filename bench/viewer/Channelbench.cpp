// A three-graph channel of 10,000,000 rows written by the library, opened in a channel window: the first
// picture against one sequential read of the data file, each density pass per plotted row against the
// first, a redraw while panning against a bare chart holding the same points, the redraw while the
// cursor's read-out and tracker follow the mouse against the bare chart's redraw, the peak memory against
// the plotted points' own size (a time and three values per row, as doubles), and the statistics panel of
// the whole channel (every row read by the analysis library, the range's and the segments' statistics)
// against the same read.
#include "Channelhost.h"
#include "Channeltools.h"
#include "Chartcursor.h"
#include "Contentstable.h"
#include "GrafikFrm.h"
#include "Recording.h"
#include "Statisticspanel.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

constexpr int64_t Rows = 10'000'000;
constexpr int Rate = 5000;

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
    double FollowMs = 0, ReadoutRedrawMs = 0, PlainRedrawMs = 0, BareRedrawMs = 0;
    int64_t BaselineKb = 0, PeakKb = 0;
};
TState* State = nullptr;

// Resident memory of the process from the kernel's status file, in KiB.
int64_t StatusKb(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(field, 0) == 0)
            return std::stoll(line.substr(std::strlen(field)));
    return 0;
}

void ResetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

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
        State->BaselineKb = StatusKb("VmRSS:");
        ResetPeak();
        QElapsedTimer timer;
        timer.start();
        State->Window = std::make_unique<TFKanalProsm>(State->Host, State->Stroka, 1);
        State->Window->resize(1100, 620);
        State->Window->show();
        QCoreApplication::sendPostedEvents(State->Window.get()); // the deferred load: the first pass
        State->Window->FrameGrafik1->Chart1->replot();
        State->FirstMs = timer.nsecsElapsed() / 1e6;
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
    if (pass == 3)
        State->PeakKb = StatusKb("VmHWM:");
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
    TFrameGrafik* frame = State->Window->FrameGrafik1;
    for (auto _ : s) {
        frame->TBNullHorisClick();
        frame->Chart1->xAxis->setRange(-1, 1e9); // every row
        QElapsedTimer timer;
        timer.start();
        State->Window->Tools()->AStatistics->trigger(); // reads every row, then the range and the segments
        State->StatisticsMs = timer.nsecsElapsed() / 1e6;
    }
    // Its parts once the rows are in: the range's statistics, and the segments', each with its table.
    QElapsedTimer timer;
    timer.start();
    State->Window->Tools()->UpdateStatistics();
    State->RangeMs = timer.nsecsElapsed() / 1e6;
    timer.restart();
    State->Window->Tools()->Panel()->ShowSegments(State->Window->Tools()->Analysis());
    State->SegmentsMs = timer.nsecsElapsed() / 1e6;
    s.counters["rows"] = double(State->Window->Tools()->Panel()->RangeTable->rowCount());
    // The view both redraws below share: ten seconds of every row, the three graphs shown.
    constexpr double FollowFrom = 100, FollowTo = 110;

    void ShowFollowView(QCustomPlot * chart) {
        chart->xAxis->setRange(FollowFrom, FollowTo);
        chart->replot(QCustomPlot::rpImmediateRefresh);
    }

    // The mouse moving over the plot with the read-out shown: each move places the tracker on the nearest
    // loaded sample and draws the picture again, up to the screen.
    void BM_ReadoutFollowsMouse(benchmark::State & s) {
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
            QMouseEvent move(QEvent::MouseMove, at, frame->Chart1->mapToGlobal(at), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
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

    void BM_BareRedraw(benchmark::State & s) {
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

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    TState state;
    State = &state;
    // NX_BENCH_ARCHIVE names a folder to keep the recording in, so that later runs reuse it.
    const QString kept = qEnvironmentVariable("NX_BENCH_ARCHIVE");
    const QString root = kept.isEmpty() ? state.Root.path() : kept;
    QDir().mkpath(root);
    state.Host->Root = root;
    state.Host->Rate = Rate;
    if (!QFile::exists(QDir(root).filePath("Contents.dbf"))) {
        std::printf("recording %lld rows through the data saver...\n", static_cast<long long>(Rows));
        std::fflush(stdout);
        if (!RecordExperiment({root.toStdString(), Rate, Rows, false}))
            return 1;
    }
    state.Stroka = TContentsTable(QDir(root).filePath("Contents.dbf").toStdString()).ReadRow(0);
    state.DataPath =
        QDir(root).filePath(QString(state.Stroka.ImDirData).replace('\\', '/') + "/DataChannel1.txt");

    benchmark::Initialize(&argc, argv);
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
    benchmark::RegisterBenchmark("StatisticsWholeChannel", BM_StatisticsWholeChannel)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("ReadoutFollowsMouse", BM_ReadoutFollowsMouse)
        ->Iterations(100)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("BareRedraw", BM_BareRedraw)->Iterations(30)->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double pointsMb = Rows * 32 / 1048576.0;
    const double peakMb = (state.PeakKb - state.BaselineKb) / 1024.0;
    std::printf("\nfirst picture %.0f ms / floor read %.0f ms = %.2f (target <= 2)\n", state.FirstMs,
                state.FloorMs, state.FirstMs / state.FloorMs);
    for (int pass = 1; pass <= 3; ++pass)
        std::printf("density pass %d: %.1f ns per plotted row / first pass %.1f = %.2f (target <= 1)\n", pass,
                    state.PassNsPerRow[pass], state.PassNsPerRow[0],
                    state.PassNsPerRow[pass] / state.PassNsPerRow[0]);
    std::printf("pan redraw %.2f ms / bare chart %.2f ms = %.2f (target <= 1.5)\n", state.PanFrameMs,
                state.PanBareMs, state.PanFrameMs / state.PanBareMs);
    std::printf(
        "read-out following the mouse %.2f ms per move / bare redraw %.2f ms = %.2f (target <= 1.2)\n",
        state.FollowMs, state.BareRedrawMs, state.FollowMs / state.BareRedrawMs);
    std::printf("full redraw with the read-out %.2f ms / without it %.2f ms = %.2f; / bare redraw = %.2f\n",
                state.ReadoutRedrawMs, state.PlainRedrawMs, state.ReadoutRedrawMs / state.PlainRedrawMs,
                state.ReadoutRedrawMs / state.BareRedrawMs);
    std::printf("peak memory %.0f MiB / points %.0f MiB = %.2f (target <= 2)\n", peakMb, pointsMb,
                peakMb / pointsMb);
    std::printf("statistics of the whole channel %.0f ms / floor read %.0f ms = %.2f (target <= 2)\n",
                state.StatisticsMs, state.FloorMs, state.StatisticsMs / state.FloorMs);
    std::printf(
        "  of which the range's statistics %.0f ms, the segments' %.0f ms, the rest reading the rows\n",
        state.RangeMs, state.SegmentsMs);
    state.Bare.reset();
    state.Window.reset();
    return 0;
}
