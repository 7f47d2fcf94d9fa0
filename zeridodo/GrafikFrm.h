#pragma once

#include "Chartseries.h"
#include "Passdecoder.h"

class TChartCursor;
class TChartNavigation;

#include <QAction>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <qcustomplot.h>
#include <vector>

// The chart panel of a channel window: up to three graphs of one channel against time, their event
// markers, the limit lines and the navigation toolbar.
class TFrameGrafik : public QWidget {
    Q_OBJECT
public:
    // Series indexes in the chart's list: graph i is line series i with marker series i + 3.
    static constexpr int GraphSlots = 3;

    // Left margin and the speed and power axes' positions, in percent of the chart width; negative
    // positions lie left of the plot area.
    struct TAxisLayout {
        int LeftMargin = 0;
        int SpeedPosition = 0;
        int PowerPosition = 0;
        bool operator==(const TAxisLayout&) const = default;
    };
    // Widest label in pixels of the left, speed and power axes; empty for a hidden axis.
    using TLabelWidths = std::array<std::optional<int>, 3>;
    static TAxisLayout CalcAxisLayout(int chartWidth, const TLabelWidths& labelWidths);

    explicit TFrameGrafik(QWidget* owner);

    void SetupChart(uint8_t quantityKind, double startTime, double initialSpan, double baseMaximum,
                    double speedMaximum, double powerMaximum, const QString& unitText, int scaleCode,
                    float permissibleLimit);
    void UpdateAxisTitles();
    // Starts a load pass adding at most `points` points to each graph, and as many bounds of its envelope
    // when it has one.
    void BeginLoad(qsizetype points, bool envelope = false);
    void AddPoint(int graph, double time, double value);
    void AddGapPoint(int graph, double time, double value);
    void AddEventMark(int graph, double time, double value, int eventNumber, int32_t colour);
    // The envelope of the rows a pass skips after each plotted row: a light band behind the line, from
    // the rows' smallest to their largest value until the next bound. The writer takes the pass's decoded
    // blocks on its workers and writes their bounds in place (the room BeginLoad took); EnvelopeGap
    // breaks the band at the pass's row `index` (a paused stretch).
    TPassDecoder::TBlockSink EnvelopeWriter(int graphs) const;
    void EnvelopeGap(int graph, int64_t index);
    // Removes the band, once the lines hold every row.
    void ClearEnvelope();
    TEnvelopeSeries* EnvelopeLow(int graph) const { return FEnvelopes[size_t(graph)].first; }
    TEnvelopeSeries* EnvelopeHigh(int graph) const { return FEnvelopes[size_t(graph)].second; }
    void EndLoad();
    void SetLimitLinesEnd(double time);
    void ClearGraphs();
    void ShowDensityButton();
    // Room for this many points per line series (the rows of the table), taken before the first pass.
    void ReservePoints(qsizetype points);

    TAxisLayout CalcAxisLayout() const;
    TAxisLayout CurrentAxisLayout() const { return FLayout; }
    void ApplyAxisLayout();

    void ShowTimeWindow(double minimum, double maximum);
    void CenterOnTime(double time);

    // The quantity name table of the viewer (kinds 0..6); the left axis title comes from it.
    void SetQuantityNames(const QStringList& names) { FQuantityNames = names; }

    // The chart's own zoom gesture: a rectangle dragged left to right zooms the bottom and left axes to
    // it, one dragged right to left undoes every zoom since the last undo.
    void ZoomChart(const QRect& rect);
    void UndoZoomChart();
    // The other changes of the view by the mouse (Chartnavigation) keep the same bookkeeping: the first
    // change since an undo saves the view, which the undo returns to.
    void SaveZoomOrigin();
    // Whether a zoom is there to undo.
    bool ZoomToUndo() const { return FChartZoomOrigin.has_value(); }

    // A graph as the cursor's read-out names it: its name (the grid's column title), its unit with the
    // axis title's prefix, and whether it is shown.
    QString GraphName(int graph) const;
    QString GraphUnit(int graph) const;
    bool GraphShown(int graph) const;
    TChartCursor* Cursor() const { return FCursor; }
    TChartNavigation* Navigation() const { return FNavigation; }

    // Components, under the names the embedding window uses.
    QCustomPlot* Chart1 = nullptr;
    QWidget* ToolBar1 = nullptr;
    QToolButton* TBPlotnost = nullptr;
    QAction* AMomentVisible = nullptr;
    QAction* ASpeedVisible = nullptr;
    QAction* APowerVisible = nullptr;
    QCPGraph* LineSeries(int graph) const { return Chart1->graph(graph); }
    TMarkSeries* PointSeries(int graph) const;
    QCPAxis* SpeedAxis() const { return FSpeedAxis; }
    QCPAxis* PowerAxis() const { return FPowerAxis; }
    QCPTextElement* ChartTitle() const { return FTitle; }
    QCPItemLine* UpperLimitLine() const { return FUpperLimit; }
    QCPItemLine* LowerLimitLine() const { return FLowerLimit; }
    QToolButton* Button(const QString& name) const;
    // A button of the embedding window's own on the toolbar's second row, after the frame's buttons.
    QToolButton* AddWindowButton(const QString& name, QAction* action);
    static QIcon Image(int index);

    int GraphCount() const { return FGraphCount; }
    double StartTime() const { return FStartTime; }
    QCPRange SavedRange(int axis) const { return FSavedRanges[axis]; }

public slots:
    void TBLeftClick();
    void TBPrevHorisClick();
    void TBNextHorisClick();
    void TBRightClick();
    void TBPlusHorisClick();
    void TBMinusHorizClick();
    void TBNullHorisClick();
    void TBBottomClick();
    void TBPrevVertClick();
    void TBNextVertClick();
    void TBTopClick();
    void TBPlusVertClick();
    void TBMinusVertClick();
    void TBNullVertClick();
    void TBClearClick() { ClearGraphs(); }
    void AMomentVisibleExecute() { DoMomentVisible(); }
    void ASpeedVisibleExecute() { DoSpeedVisible(); }
    void APowerVisibleExecute() { DoPowerVisible(); }
    void Chart1AfterLayout();
    void Chart1AfterDraw();

private:
    void SetAxisLayout(const TAxisLayout& layout); // the axes placed, without a replot
    void BuildChart();
    void BuildToolBar();
    QToolButton* AddButton(QLayout* row, const QString& name, int image, const QString& hint,
                           void (TFrameGrafik::*handler)());
    QToolButton* AddActionButton(QLayout* row, const QString& name, QAction* action);
    QAction* MakeVisibilityAction(int image, const QString& hint, void (TFrameGrafik::*handler)());
    QCPAxis* CreateValueAxis(int graph, const QColor& colour, const QString& title);
    QCPItemLine* CreateLimitLine();
    QString QuantityName() const;
    QCPRange SeriesValueRange(int graph) const;
    double LastTime() const;
    void SetVerticalButtonsEnabled(bool enabled);
    // Applies a vertical move to the left axis and, in a three-graph frame, to the speed and power axes.
    void MoveValueAxes(QCPRange (*move)(const QCPRange& current, const QCPRange& saved));
    void Chart1Zoom(int topRow, int bottomRow);
    void Chart1UndoZoom();
    void Chart1DblClick(QMouseEvent* event);
    void Replot();

    void DoMomentVisible();
    void DoSpeedVisible();
    void DoPowerVisible();
    void ShowGraph(int graph, bool shown);
    void SetGrid(QCPAxis* axis, bool shown);
    QCPAxis* ValueAxis(int graph) const;

    QWidget* FOwner;
    QCPTextElement* FTitle = nullptr;
    QStringList FQuantityNames;
    std::vector<QToolButton*> FVerticalButtons;
    std::vector<QToolButton*> FButtons;
    int FGraphCount = 0;
    uint8_t FQuantityKind = 0;
    double FStartTime = 0;
    double FInitialSpan = 0;
    std::array<QCPRange, 3> FSavedRanges{QCPRange(0, 0), QCPRange(0, 0), QCPRange(0, 0)};
    QString FUnitText;
    int FScaleCode = 0;
    float FLimit = 0;
    QCPAxis* FSpeedAxis = nullptr;
    QCPAxis* FPowerAxis = nullptr;
    QCPItemLine* FUpperLimit = nullptr;
    QCPItemLine* FLowerLimit = nullptr;
    bool FFirstPointPending = false;
    bool FZoomSavePending = false;
    std::array<QCPRange, 2> FSavedZoomRanges{QCPRange(0, 0), QCPRange(0, 0)};
    bool FSetUp = false;
    TAxisLayout FLayout;
    std::array<QSharedPointer<TSeriesData>, GraphSlots> FSeriesData;
    std::array<std::pair<TEnvelopeSeries*, TEnvelopeSeries*>, GraphSlots> FEnvelopes{}; // low, high
    // Smallest and largest value of each line series, kept as points arrive (gaps excluded).
    std::array<std::optional<QCPRange>, GraphSlots> FValueRanges;
    bool FLoading = false;
    // The chart's own zoom: ranges of the bottom and left axes before the first zoom since an undo.
    std::optional<std::pair<QCPRange, QCPRange>> FChartZoomOrigin;
    QPoint FPressPos;
    TChartCursor* FCursor = nullptr;
    TChartNavigation* FNavigation = nullptr;
};
