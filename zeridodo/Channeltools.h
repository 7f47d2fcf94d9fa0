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
class TStatisticsPanel;

class TChannelTools : public QObject {
    Q_OBJECT
public:
    TChannelTools(TFKanalProsm* window, const QString& folder, const TSensorEntry& sensor, int rate);
    ~TChannelTools() override;

    // The range the tools work on: between the cursors when both are set, else the chart's visible range.
    std::pair<double, double> Range() const;
    bool RangeIsCursors() const;

    // Shows or hides the panel; showing reads every row first (under a progress dialog) unless read.
    void ShowStatistics(bool shown);
    // Recomputes the range's statistics (the panel shown and the rows read).
    void UpdateStatistics();
    bool ExportCsv(const QString& path);
    bool SavePicture(const QString& path, const QSize& size);
    bool Print(QPrinter& printer);

    TStatisticsPanel* Panel() const { return FPanel; }
    TChannelAnalysis& Analysis() { return *FAnalysis; }
    QAction* AStatistics = nullptr;
    QAction* AExportCsv = nullptr;
    QAction* ASavePicture = nullptr;
    QAction* APrint = nullptr;

private:
    void BuildActions();
    void BuildPanel();
    void SetQuantityTitles();
    void AskExportCsv();
    void AskSavePicture();
    void AskPrint();

    TFKanalProsm* FWindow;
    std::unique_ptr<TChannelAnalysis> FAnalysis;
    QSplitter* FSplitter = nullptr;
    TStatisticsPanel* FPanel = nullptr;
    QTimer* FUpdateTimer = nullptr;
    bool FSegmentsShown = false;
};
