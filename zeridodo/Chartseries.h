// The chart's series classes, and every place where the viewer reaches into the chart library
// (QCustomPlot) beyond its public interface: the series' point container written directly, and the
// axis margin the library computes but keeps protected. A newer library version is checked here alone.
#pragma once

#include "Cpuhints.h"

#include <QColor>
#include <QString>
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

    // The other way to fill an empty series: room for `points` points, each written at its own place
    // (Set, from any thread, each place by one thread), none shown until EndFill. A place left unwritten
    // holds no point.
    void BeginFill(qsizetype points);
    void Set(qsizetype index, double key, double value) {
        FPoints[index].key = key;
        FPoints[index].value = value;
    }
    void SetValue(qsizetype index, double value) { FPoints[index].value = value; }
    // Ends the filling: the places written, in key order, equal keys in the order of their places.
    void EndFill();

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
    // The box of a label of `size` for a marker whose tip is at `tip`: centred above the marker, below it
    // where the plot's top edge would cut it, and moved inside the plot where a side would.
    static QRectF LabelBox(const QPointF& tip, const QSizeF& size, const QRectF& plot);
    // The label boxes of the marks in view, as the next drawing places them.
    std::vector<QRectF> LabelBoxes() const;

protected:
    void draw(QCPPainter* painter) override;

private:
    std::vector<TMark> FMarks; // sorted by time, like the series' own points
};

// One bound of a line series' envelope band, drawn on the line's axes and only while the line shows (the
// line's axis and visibility change with the toolbar; the band follows them without being told).
class TEnvelopeSeries : public QCPGraph {
    Q_OBJECT
public:
    explicit TEnvelopeSeries(QCPGraph* line);
    // Room for a pass's bounds, one per plotted row, taken at once; the pass writes the bounds in place
    // (Points, TSeriesData::Set; a NaN value breaks the band) and they show once it ends (EndPass).
    void BeginPass(qsizetype points) { FPoints->BeginFill(points); }
    void EndPass() { FPoints->EndFill(); }
    // The bounds' storage, shared with the workers of the pass that writes it, so that it outlives them.
    const QSharedPointer<TSeriesData>& Points() const { return FPoints; }
    // Drops the points and their memory.
    void Release();

protected:
    void draw(QCPPainter* painter) override;

private:
    QCPGraph* FLine;
    QSharedPointer<TSeriesData> FPoints;
};

// Room the chart's own axis takes beside the plot area (line, labels and title); 0 for a hidden axis.
int AxisRoom(QCPAxis* axis);
