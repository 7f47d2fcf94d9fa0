#pragma once

#include "Cpuhints.h"

#include <QAction>
#include <QStringList>
#include <QToolButton>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <qcustomplot.h>
#include <vector>

// The points of a line series. Points of a later load pass fall between those of earlier ones: a pass
// first moves the points so far behind room for its own, then writes every point once, in key order, at
// its final place, taking the earlier points forward as it goes. The room is taken once for the whole
// table, so that no pass needs a second copy of the series.
class TSeriesData : public QCPGraphDataContainer {
public:
    // Room for this many points.
    void Reserve(qsizetype points);
    // Starts a pass that adds at most `points` points.
    void BeginMerge(qsizetype points);
    // Adds a point of the running pass. Points are expected in key order; one that comes out of order, or
    // beyond the pass's room, waits until EndMerge.
    void Append(double key, double value) {
        qsizetype read = FRead, write = FWrite;
        // A pass merges several series at once while it reads the file; fetching the points ahead keeps
        // the merge from waiting on memory.
        if (read + MergeAhead < FEnd)
            TCpuHints::Prefetch(FPoints + read + MergeAhead);
        if (write + MergeAhead < FEnd)
            TCpuHints::PrefetchForWrite(FPoints + write + MergeAhead);
        while (read < FEnd && FPoints[read].key <= key)
            FPoints[write++] = FPoints[read++];
        FRead = read;
        if (write < read && (write == FFront || FPoints[write - 1].key <= key)) {
            FPoints[write].key = key;
            FPoints[write].value = value;
            ++write;
        } else
            FLate.push_back(QCPGraphData(key, value));
        FWrite = write;
    }
    // Ends the pass: the points are in key order; equal keys keep the points already there first, then
    // the pass's own in the order they came.
    void EndMerge();
    void ClearAll();

private:
    static constexpr qsizetype MergeAhead = 32; // points
    QCPGraphData* FPoints = nullptr;            // the container's points while a pass runs
    qsizetype FFront = 0;                       // first point (the container may keep room in front)
    qsizetype FWrite = 0;                       // next place to write
    qsizetype FRead = 0;                        // next earlier point not yet taken forward
    qsizetype FEnd = 0;                         // end of the earlier points
    std::vector<QCPGraphData> FLate;            // points of the pass that did not come in order
};

// Marker series: one triangle per event, each in its event's colour and labelled with its number.
class TMarkSeries : public QCPGraph {
    Q_OBJECT
public:
    TMarkSeries(QCPAxis* keyAxis, QCPAxis* valueAxis);

    void AddMark(double time, double value, const QString& label, const QColor& colour);
    void ClearMarks();
    struct TMark {
        double Time;
        double Value;
        QString Label;
        QColor Colour;
    };
    const std::vector<TMark>& Marks() const { return FMarks; }

protected:
    void draw(QCPPainter* painter) override;

private:
    std::vector<TMark> FMarks; // sorted by time, like the series' own points
};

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
    // Starts a load pass adding at most `points` points to each graph.
    void BeginLoad(qsizetype points);
    void AddPoint(int graph, double time, double value);
    void AddGapPoint(int graph, double time, double value);
    void AddEventMark(int graph, double time, double value, int eventNumber, int32_t colour);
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
    void Chart1AfterDraw();

private:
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
    // Smallest and largest value of each line series, kept as points arrive (gaps excluded).
    std::array<std::optional<QCPRange>, GraphSlots> FValueRanges;
    bool FLoading = false;
    // The chart's own zoom: ranges of the bottom and left axes before the first zoom since an undo.
    std::optional<std::pair<QCPRange, QCPRange>> FChartZoomOrigin;
    QPoint FPressPos;
};
