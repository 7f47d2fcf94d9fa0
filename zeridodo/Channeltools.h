// A channel window's measuring tools: the statistics panel (toggled from the chart's toolbar or the data
// table's context menu), the export of the range between the cursors or of the visible range to CSV, the
// chart saved as a picture and printed. The window creates one and keeps it; everything else of the tools
// lives here.
#pragma once

#include "Stroka.h"

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <memory>
#include <utility>

class QAction;
class QPrinter;
class QSplitter;
class QTimer;
class TChannelAnalysis;
class TFKanalProsm;
class TStatisticsJob;
class TStatisticsPanel;

class TChannelTools : public QObject {
    Q_OBJECT
public:
    TChannelTools(TFKanalProsm* window, const QString& folder, const TSensorEntry& sensor, int rate);
    ~TChannelTools() override;

    // The range the tools work on: between the cursors when both are set, else the chart's visible range.
    std::pair<double, double> Range() const;
    bool RangeIsCursors() const;

    // Shows or hides the panel. Shown, its figures are computed off the interface thread from every row (the
    // panel shows the progress and a cancel button meanwhile), and filled in when in.
    void ShowStatistics(bool shown);
    // Recomputes the range's statistics (the panel shown): now, or once the figures under way are in.
    void UpdateStatistics();
    // True while figures are being computed for the panel.
    bool Busy() const { return FJob != nullptr; }
    bool ExportCsv(const QString& path);
    bool SavePicture(const QString& path, const QSize& size);
    bool Print(QPrinter& printer);

    // The statistics panel, made the first time it is asked for.
    TStatisticsPanel* Panel();
    TChannelAnalysis& Analysis() { return *FAnalysis; }
    QAction* AStatistics = nullptr;
    QAction* AExportCsv = nullptr;
    QAction* ASavePicture = nullptr;
    QAction* APrint = nullptr;

private:
    void BuildActions();
    void BuildPanel();
    void SetQuantityTitles();
    void FinishStatistics(unsigned generation);
    void AskExportCsv();
    void AskSavePicture();
    void AskPrint();

    TFKanalProsm* FWindow;
    std::unique_ptr<TChannelAnalysis> FAnalysis;
    QSplitter* FSplitter = nullptr;
    TStatisticsPanel* FPanel = nullptr;
    QTimer* FUpdateTimer = nullptr;
    bool FSegmentsShown = false;
    // The job computing the panel's figures, the range it had (cursors or not), whether the range changed
    // meanwhile, and the number of the latest job, so that a late word from an earlier one is ignored.
    std::unique_ptr<TStatisticsJob> FJob;
    bool FJobCursors = false;
    bool FPending = false;
    unsigned FGeneration = 0;
};
