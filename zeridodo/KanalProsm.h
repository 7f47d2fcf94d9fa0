// The channel window: one recorded sensor channel of the chosen experiment, its data table in a
// read-only grid on the left and its chart on the right, loaded in passes of every eighth row. It knows
// the main window only as its TChannelHost.
#pragma once

#include "Channelevents.h"
#include "Channelhost.h"
#include "Stroka.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QLabel;
class QSplitter;
class QTableView;
class QToolButton;
class TDataTable;
class TChannelTools;
class TDataTableModel;
class TFrameGrafik;

class TFKanalProsm : public QWidget {
    Q_OBJECT
public:
    // All construction steps run here, before the window first shows: the event file, the data table,
    // the grid's columns and the chart's set-up, each failure shown in its box.
    TFKanalProsm(std::shared_ptr<TChannelHost> host, const TStroka& stroka, int slot,
                 QWidget* parent = nullptr);
    ~TFKanalProsm() override;

    int Slot() const { return FSlot; }
    int GraphCount() const { return FGraphCount; }
    int AveragingFactor() const { return FAveragingFactor; }
    int ScaleCode() const { return FScaleCode; }
    const QString& DataPath() const { return FDataPath; }
    bool DataOpenFailed() const { return FDataOpenFailed; }
    bool LoadPassRunning() const { return FPassRunning; }
    int DensityStep() const { return FDensityStep; }
    const QStringList& EventLines() const { return FEventLines; }
    int EventCount() const { return FEvents.Count(); }
    const TChannelEvent& Event(int k) const { return FEvents.Event(k); }
    int BaseIndex() const { return FEvents.BaseIndex(); }
    int64_t RecordCount() const;

    void PositionTable(int d);
    void TimeToRow(double t);
    void CenterOnTime(double t);
    void LoadLayout();
    void StoreLayout();
    void FormActivate();
    void LoadPass(int offset, int step);
    void APlotnostExecute();

    // Components, under the names of the window definition.
    QWidget* PTable = nullptr;
    QLabel* Label1 = nullptr;
    QTableView* DBGrid1 = nullptr;
    QWidget* DBNavigator1 = nullptr;
    QSplitter* Splitter1 = nullptr;
    TFrameGrafik* FrameGrafik1 = nullptr;
    QAction* APlotnost = nullptr;
    TDataTableModel* Model() const { return FModel; }
    int CurrentRow() const;
    // The statistics panel, the export and the print; nullptr when the data table could not be opened.
    TChannelTools* Tools() const { return FTools; }
    // The times of the chart's two cursors, earlier first, while the second cursor is placed.
    std::optional<std::pair<double, double>> CursorRange() const;

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildNavigator();
    void Construct(const TStroka& stroka);
    bool ReadEvents();
    bool OpenTable();
    static QString MissingField(const TDataTable& table);
    void SetupColumns(int quantityKind);
    void SetupChart(const TSensorEntry& sensor, int quantityKind);
    void DeferredLoad();
    void GoToRow(int row);
    // The chart's cursor at a row of the table, with the row's values.
    void ShowCursorAt(int row);
    bool IsActiveChild() const;
    QWidget* LayoutWindow();
    QString SettingsKey() const;
    void ReportUnreadRows(int64_t rows);

    std::shared_ptr<TChannelHost> FHost;
    int FSlot = 0;
    int FGraphCount = 0;
    int FAveragingFactor = 1;
    int FScaleCode = 0;
    QString FDirectory; // the experiment folder
    QString FDataPath;
    QStringList FEventLines;
    TChannelEvents FEvents;
    int FDensityStep = 0;
    bool FDataOpenFailed = false;
    bool FPassRunning = false;
    bool FShownOnce = false;
    bool FUnreadRowsReported = false;
    std::unique_ptr<TDataTable> FTable;
    TDataTableModel* FModel = nullptr;
    TChannelTools* FTools = nullptr;
};

// Scale code of a sensor identifier: its third character as a hexadecimal digit, 0 for anything else.
int ScaleCodeOf(const QString& sensorId);
