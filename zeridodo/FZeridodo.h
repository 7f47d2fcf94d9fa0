// The viewer's main window: an MDI frame with the experiment header, one child window per recorded
// channel, the event list of the current channel at its right edge and the loading progress bar.
//
// The main window creates the channel windows, wraps each in a sub-window of its MDI area and owns them;
// they reach it only through TChannelHost (Channelhost.h), for which it hands them an adapter.
#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>

#include "Startup.h"

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QProgressBar;
class QSplitter;
class QTableWidget;
class QToolBar;
class QWidget;
class TFKanalProsm;
class TFSpisok;
class TIndicatorFrm;

class TFormProsm : public QMainWindow {
    Q_OBJECT
public:
    // Runs the start-up (settings, archive folder, contents table) and shows the window when it succeeds.
    // programDir is the folder of the program file; empty means the running program's.
    explicit TFormProsm(const QString& programDir = QString());
    ~TFormProsm() override;

    bool StartupOk() const { return FStartup.StartupOk; }
    const TStartup& Startup() const { return FStartup; }
    const QString& ArchiveDir() const { return FStartup.ArchiveDir; }
    const QString& ContentsPath() const { return FStartup.ContentsPath; }

    // The experiment's state, as the channel windows' host and the tests see it.
    const std::array<TFKanalProsm*, 5>& ChannelWindows() const { return FChannelWindows; } // by slot 1..4
    const std::array<TIndicatorFrm*, 5>& Indicators() const { return FIndicators; }        // by slot 1..4
    int CurrentChannel() const { return FCurrentChannel; }
    void SetCurrentChannel(int slot) { FCurrentChannel = slot; }
    int SelectedEventRow() const { return FSelectedEventRow; }
    int RecordingRate() const { return FRecordingRate; }
    int SensorCount() const { return FSensorCount; }
    // The splitter's left edge the channel windows were last fitted to.
    void SetLastSplitterLeft(int left) { FLastSplitterLeft = left; }
    // The selection dialog while it is open.
    TFSpisok* Spisok() const { return FSpisok; }
    // Name of quantity kind 0..6; empty for an unnamed kind or one beyond the table.
    QString QuantityName(int kind) const;

    // Operations of the channel windows.
    void FillEventList();
    void StartProgress(int n);
    void StepProgress();
    void CountLoadedChannel();
    int EventRowCount() const;
    void SetEventRowCount(int rows);
    QString EventCell(int row) const;
    void SetEventCell(int row, const QString& text);

    // The experiment choice (the toolbar's "new" button) and the event selection of the event list.
    void TBNewObjClick();
    void SGSobitiaSelectCell(int row);
    void FitChannelWindows();

    // Widgets, named as in the window definition, for the channel windows and the tests.
    QToolBar* TBUpravl = nullptr;
    QAction* TBNewObj = nullptr;
    QAction* AWindowCascade = nullptr;
    QAction* AWindowTileV = nullptr;
    QAction* AWindowTileH = nullptr;
    QAction* AWindowMaximized = nullptr;
    std::array<QAction*, 5> AKanal{}; // by slot 1..4
    QLabel* LZagruzka = nullptr;
    QProgressBar* PBZagruzka = nullptr;
    QWidget* Panel2 = nullptr;
    QLabel* LNExp = nullptr;
    QLabel* LComment = nullptr;
    QLabel* LZnData = nullptr;
    QLabel* LZnTStart = nullptr;
    QLabel* LZnTStop = nullptr;
    QLabel* LZnSkor = nullptr;
    QTableWidget* SGSobitia = nullptr;
    QSplitter* SplitterRight = nullptr;
    QMdiArea* MdiArea = nullptr;

    int LoadedCount() const { return FLoadedCount; }
    // Left edge of the splitter in the window's client coordinates (the MDI area starts at 0).
    int SplitterLeft() const;
    QMdiSubWindow* AddChannelWindow(QWidget* window);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void BuildLayout();
    QWidget* BuildTopPanel();
    QWidget* BuildHeaderPanel();
    void BuildEventList();
    void BuildActions();
    void DeferredStart();
    void ShowExperiment();
    void CloseChannelWindows();
    void CreateChannelWindow(int slot);
    void AKanal1Execute(QAction* action);
    void AWindowMaximizedExecute();
    void TileWindows(Qt::Orientation orientation);
    void LoadMainLayout();
    void SaveMainLayout();
    void SetEventListWidth(int width);
    void SubWindowActivated(QMdiSubWindow* window);
    void EventCellChosen(int tableRow);
    void SplitterRightMoved();
    bool AnyPassRunning() const;

    TStartup FStartup;
    std::array<QString, 7> FQuantityNames;
    std::array<TFKanalProsm*, 5> FChannelWindows{}; // by slot 1..4; [0] unused
    std::array<TIndicatorFrm*, 5> FIndicators{};    // by slot 1..4; [0] unused
    int FCurrentChannel = 1;
    int FSelectedEventRow = 1;
    int FRecordingRate = 5000;
    int FSensorCount = 2;
    int FLastSplitterLeft = 0;
    TFSpisok* FSpisok = nullptr;
    int FLoadedCount = 0;
    bool FSelectingProgrammatically = false;
    int FReclickedRow = -1; // row of the list pressed while it already was the current one
    bool FShownOnce = false;
};
