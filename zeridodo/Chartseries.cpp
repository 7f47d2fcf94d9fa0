#include "Chartseries.h"

#include <QFontMetrics>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The chart library computes an axis's margin for its layout but keeps the computation protected; a
// member pointer taken through a derived class reaches it without touching the object's type.
struct TAxisMarginAccess : QCPAxis {
    static auto Method() { return &TAxisMarginAccess::calculateMargin; }
};

} // namespace

int AxisRoom(QCPAxis* axis) {
    return axis->visible() ? (axis->*TAxisMarginAccess::Method())() : 0;
}

// ---- TSeriesData ----------------------------------------------------------------------------------

void TSeriesData::Reserve(qsizetype points) {
    mData.reserve(mData.size() + points);
}

void TSeriesData::BeginMerge(qsizetype points) {
    const qsizetype earlier = mData.size();
    mData.resize(earlier + points, QCPGraphData(0, 0)); // a plain fill, not a constructor call per point
    FPoints = mData.data();
    FFront = mPreallocSize;
    FWrite = FFront;
    FRead = FFront + points;
    FEnd = earlier + points;
    std::copy_backward(FPoints + FFront, FPoints + earlier, FPoints + FEnd);
    FLate.clear();
    // Until the pass ends the points are not all in order: the container shows none, so that a replot
    // meanwhile has nothing to draw (the chart is hidden during a pass). Nothing may add to the container
    // the ordinary way until then.
    mPreallocSize = FEnd;
}

void TSeriesData::EndMerge() {
    if (FPoints) {
        if (FWrite < FRead)
            std::copy(FPoints + FRead, FPoints + FEnd, FPoints + FWrite);
        mData.resize(FWrite + (FEnd - FRead));
        mPreallocSize = FFront;
    }
    FPoints = nullptr;
    FFront = FWrite = FRead = FEnd = 0;
    if (FLate.empty())
        return;
    // Rare (times that went backwards): sorted among themselves, then merged in behind equal keys.
    std::stable_sort(FLate.begin(), FLate.end(), qcpLessThanSortKey<QCPGraphData>);
    const qsizetype middle = mData.size();
    mData.resize(middle + qsizetype(FLate.size()));
    std::copy(FLate.begin(), FLate.end(), mData.begin() + middle);
    std::inplace_merge(mData.begin() + mPreallocSize, mData.begin() + middle, mData.end(),
                       qcpLessThanSortKey<QCPGraphData>);
    FLate = {};
}

void TSeriesData::BeginFill(qsizetype points) {
    clear();
    // A NaN key marks a place no row was written to (a damaged row, a file cut short).
    constexpr double none = std::numeric_limits<double>::quiet_NaN();
    mData.resize(points, QCPGraphData(none, none));
    FPoints = mData.data();
    mPreallocSize = points; // nothing shown until EndFill
}

void TSeriesData::EndFill() {
    if (!FPoints)
        return;
    FPoints = nullptr;
    const auto written = std::remove_if(mData.begin(), mData.end(),
                                        [](const QCPGraphData& point) { return std::isnan(point.key); });
    mData.erase(written, mData.end());
    mPreallocSize = 0;
    // Rare (times that went backwards): the places' order is the rows' order.
    if (!std::is_sorted(mData.begin(), mData.end(), qcpLessThanSortKey<QCPGraphData>))
        std::stable_sort(mData.begin(), mData.end(), qcpLessThanSortKey<QCPGraphData>);
}

void TSeriesData::ClearAll() {
    clear();
    FPoints = nullptr;
    FFront = FWrite = FRead = FEnd = 0;
    FLate = {};
}

// ---- TEnvelopeSeries -------------------------------------------------------------------------------

TEnvelopeSeries::TEnvelopeSeries(QCPGraph* line)
    : QCPGraph(line->keyAxis(), line->valueAxis()), FLine(line),
      FPoints(QSharedPointer<TSeriesData>::create()) {
    setData(FPoints);
    removeFromLegend();
    // Each bound holds from its row up to the next plotted row, as the rows it stands for do.
    setLineStyle(QCPGraph::lsStepLeft);
    setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
    setAdaptiveSampling(true);
    setPen(Qt::NoPen);
    setSelectable(QCP::stNone);
}

void TEnvelopeSeries::Release() {
    FPoints = QSharedPointer<TSeriesData>::create();
    setData(FPoints);
}

void TEnvelopeSeries::draw(QCPPainter* painter) {
    if (!FLine->visible() || FPoints->isEmpty())
        return;
    if (valueAxis() != FLine->valueAxis())
        setValueAxis(FLine->valueAxis());
    QCPGraph::draw(painter);
}

// ---- TMarkSeries -----------------------------------------------------------------------------------

TMarkSeries::TMarkSeries(QCPAxis* keyAxis, QCPAxis* valueAxis) : QCPGraph(keyAxis, valueAxis) {
    setLineStyle(QCPGraph::lsNone);
    setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssNone));
}

void TMarkSeries::AddMark(double time, double value, const QString& label, const QColor& colour) {
    const auto at = std::upper_bound(FMarks.begin(), FMarks.end(), time,
                                     [](double t, const TMark& mark) { return t < mark.Time; });
    FMarks.insert(at, TMark{time, value, label, colour});
    addData(time, value);
}

void TMarkSeries::ClearMarks() {
    FMarks.clear();
    data()->clear();
}

namespace {

constexpr double MarkHeight = 6; // the triangle below its tip, pixels
constexpr double LabelGap = 4;   // between the label and the tip or the triangle's base

QSizeF LabelSize(const QFontMetrics& metrics, const QString& label) {
    return QSizeF(metrics.horizontalAdvance(label) + 4, metrics.height());
}

} // namespace

QRectF TMarkSeries::LabelBox(const QPointF& tip, const QSizeF& size, const QRectF& plot) {
    QRectF box(QPointF(tip.x() - size.width() / 2, tip.y() - size.height() - LabelGap), size);
    if (box.top() < plot.top())
        box.moveTop(tip.y() + MarkHeight + LabelGap);
    // Clamped last, so that a plot too low for either place still shows the label whole at its top.
    box.moveLeft(std::clamp(box.left(), plot.left(), std::max(plot.left(), plot.right() - box.width())));
    box.moveTop(std::clamp(box.top(), plot.top(), std::max(plot.top(), plot.bottom() - box.height())));
    return box;
}

std::vector<QRectF> TMarkSeries::LabelBoxes() const {
    std::vector<QRectF> boxes;
    QCPAxis* keys = keyAxis();
    QCPAxis* values = valueAxis();
    if (!keys || !values)
        return boxes;
    const QFontMetrics metrics(mParentPlot->font());
    const QRectF plot = clipRect();
    for (const TMark& mark : FMarks)
        if (mark.Time >= keys->range().lower && mark.Time <= keys->range().upper && !std::isnan(mark.Value))
            boxes.push_back(LabelBox(QPointF(keys->coordToPixel(mark.Time), values->coordToPixel(mark.Value)),
                                     LabelSize(metrics, mark.Label), plot));
    return boxes;
}

void TMarkSeries::draw(QCPPainter* painter) {
    QCPAxis* keys = keyAxis();
    QCPAxis* values = valueAxis();
    if (!keys || !values)
        return;
    const QCPRange visible = keys->range();
    painter->setFont(mParentPlot->font());
    const QFontMetrics metrics(painter->font());
    const QRectF plot = clipRect();
    for (const TMark& mark : FMarks) {
        if (mark.Time < visible.lower || mark.Time > visible.upper || std::isnan(mark.Value))
            continue;
        const QPointF at(keys->coordToPixel(mark.Time), values->coordToPixel(mark.Value));
        // A triangle of horizontal size 3 pointing up, its tip on the point.
        const QPointF triangle[3] = {at, at + QPointF(-3, MarkHeight), at + QPointF(3, MarkHeight)};
        painter->setPen(QPen(mark.Colour.darker(150), 1));
        painter->setBrush(mark.Colour);
        painter->drawPolygon(triangle, 3);
        // The label in a small box above the marker, as the event list numbers it; never cut by the
        // plot's edges, which stay where the data put them.
        const QRectF box = LabelBox(at, LabelSize(metrics, mark.Label), plot);
        painter->setBrush(QColor(255, 255, 225));
        painter->setPen(QPen(mark.Colour.darker(150), 1));
        painter->drawRect(box);
        painter->setPen(Qt::black);
        painter->drawText(box, Qt::AlignCenter, mark.Label);
    }
}
