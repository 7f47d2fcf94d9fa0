// How long the selection dialog takes from the user's click until it shows the newest experiment of a
// contents table with 100,000 rows, and what it keeps in memory, next to its floor: one plain
// sequential read of the same file plus showing the dialog with no table at all.
//
// Run: build with the bench preset, then build/bench/bench/viewer-dialog/viewer_dialog_bench
// (QT_QPA_PLATFORM=offscreen is set by the program itself).
#include "Archivelayout.h"
#include "Archivenames.h"
#include "Dbfwriter.h"
#include "SpisokProsm.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QTableView>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int Rows = 100000;

std::string ContentsPath;
std::map<std::string, double> Seconds; // mean seconds per iteration, by benchmark

void MakeContents(const std::string& path) {
    TDbfWriter::Create(path, TArchiveLayout::ContentsFields(), {2012, 1, 5});
    TDbfWriter writer(path);
    const int number = writer.FieldIndex("NumberExp");
    const int comment = writer.FieldIndex("CommentExp");
    const int date = writer.FieldIndex("DateStart");
    const int kolDatch = writer.FieldIndex("KolDatch");
    const int id = writer.FieldIndex("IDDatch1");
    const int kolGraf = writer.FieldIndex("KolGraf1");
    const int folder = writer.FieldIndex("ImDirData");
    const int rate = writer.FieldIndex("SkorostZap");
    for (int row = 0; row < Rows; ++row) {
        writer.Append();
        writer.SetInteger(number, row % 999 + 1);
        writer.SetText(comment, "Test run " + std::to_string(row));
        writer.SetDate(date, {2012, 1 + row % 12, 1 + row % 28});
        writer.SetInteger(kolDatch, 1);
        writer.SetText(id, "001000");
        writer.SetInteger(kolGraf, 3);
        writer.SetText(folder, "JAN-12\\D05\\Experiment." + std::to_string(row));
        writer.SetText(rate, "1000");
        writer.Post({2012, 1, 5});
    }
    writer.Close();
}

// Resident memory in KiB (Linux's process status file; 0 where there is none).
long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return 0;
}

template <typename F> void Timed(benchmark::State& state, const char* name, F&& body) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state)
        body();
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    Seconds[name] = spent.count() / static_cast<double>(state.iterations());
}

void BM_SequentialRead(benchmark::State& state) {
    std::vector<char> buffer(1 << 20);
    Timed(state, "read", [&] {
        std::FILE* file = std::fopen(ContentsPath.c_str(), "rb");
        std::size_t total = 0;
        while (std::size_t n = std::fread(buffer.data(), 1, buffer.size(), file))
            total += n;
        std::fclose(file);
        benchmark::DoNotOptimize(total);
    });
}

void BM_EmptyDialog(benchmark::State& state) {
    Timed(state, "empty", [&] {
        TFSpisok dialog(nullptr, QString::fromStdString(ContentsPath));
        dialog.show();
        dialog.repaint();
    });
}

void BM_OpenDialog(benchmark::State& state) {
    static long extra = 0; // the largest growth over all runs: the first one starts cold
    Timed(state, "open", [&] {
        const long before = ResidentKiB();
        TFSpisok dialog(nullptr, QString::fromStdString(ContentsPath));
        if (!dialog.TableExists())
            state.SkipWithError("no table");
        dialog.OpenTable();
        dialog.MoveLast();
        dialog.show();
        dialog.repaint();
        const int lastShown = dialog.DBGrid1->rowAt(dialog.DBGrid1->viewport()->height() - 1);
        if (dialog.CurrentRow() != Rows - 1 || (lastShown != -1 && lastShown != Rows - 1))
            state.SkipWithError("the last row is not in view");
        extra = std::max(extra, ResidentKiB() - before);
    });
    state.counters["open_dialog_KiB"] = static_cast<double>(extra);
}

BENCHMARK(BM_SequentialRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EmptyDialog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenDialog)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    QTemporaryDir dir;
    ContentsPath = TArchiveNames::Join(dir.path().toStdString(), TArchiveNames::ContentsFile);
    MakeContents(ContentsPath);
    std::printf("contents table: %d rows, %lld bytes\n", Rows,
                static_cast<long long>(QFileInfo(QString::fromStdString(ContentsPath)).size()));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double floor = Seconds["read"];
    const double empty = Seconds["empty"];
    const double open = Seconds["open"];
    if (floor > 0 && open > 0) {
        std::printf("open dialog / sequential read        : %.2f\n", open / floor);
        std::printf("(open - empty dialog) / sequential read: %.2f (target <= 3)\n", (open - empty) / floor);
    }
    return 0;
}
