#include "Chartcursor.h"

#include "GrafikFrm.h"
#include "Ures.h"

#include <QAction>
#include <QFontMetrics>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace {

const QString LayerName = QStringLiteral("overlay");
const QColor CursorColour(120, 0, 160);
const QColor TrackerColour(90, 90, 90);
constexpr int BoxPadding = 4;     // pixels between a box's edge and its text
constexpr int BoxMargin = 6;      // pixels between a box and the plot's edge
constexpr int TrackerOffset = 14; // pixels from the pointer to its box

QString TimeText(double time) {
    return QString::number(time, 'f', 4); // the data table's own four decimals
}

// A value as short as it can be written and still read back the same: the number the table holds.
QString ValueText(double value) {
    return QString::number(value, 'f', QLocale::FloatingPointShortest);
}

int DecimalsOf(double value) {
    const QString text = ValueText(value);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    return point < 0 ? 0 : int(text.size() - point - 1);
}

// A difference with the decimals of its two numbers, so that it shows no rounding noise.
QString DeltaText(double to, double from) {
    return QString::number(to - from, 'f', std::max(DecimalsOf(to), DecimalsOf(from)));
}

// A box of text lines with its top-left corner at `corner`, moved inside `plot` where it would leave it.
void DrawBox(QCPPainter* painter, QPointF corner, const QStringList& lines, const QRectF& plot) {
    if (lines.isEmpty())
        return;
    const QFontMetrics metrics(painter->font());
    int width = 0;
    for (const QString& line : lines)
        width = std::max(width, metrics.horizontalAdvance(line));
    QRectF box(corner, QSizeF(width + 2 * BoxPadding, lines.size() * metrics.height() + 2 * BoxPadding));
    box.moveLeft(std::clamp(box.left(), plot.left(), std::max(plot.left(), plot.right() - box.width())));
    box.moveTop(std::clamp(box.top(), plot.top(), std::max(plot.top(), plot.bottom() - box.height())));
    painter->setPen(QPen(TrackerColour, 1));
    painter->setBrush(QColor(255, 255, 255, 230));
    painter->drawRect(box);
    painter->setPen(Qt::black);
    for (qsizetype i = 0; i < lines.size(); ++i)
        painter->drawText(QPointF(box.left() + BoxPadding,
                                  box.top() + BoxPadding + i * metrics.height() + metrics.ascent()),
                          lines[i]);
}

} // namespace

TChartCursor::TChartCursor(TFrameGrafik* frame)
    : QCPLayerable(frame->Chart1, QString()), FFrame(frame), FChartWidget(frame->Chart1) {
    QCustomPlot* chart = frame->Chart1;
    // The chart's top layer, where the rubber band is drawn, has a buffer of its own already; a layer
    // more would cost every redraw a whole buffer more to clear and lay over the others.
    chart->layer(LayerName)->setMode(QCPLayer::lmBuffered);
    setLayer(LayerName);
    chart->setMouseTracking(true);
    chart->installEventFilter(this);
    connect(chart, &QCustomPlot::mouseMove, this, [this](QMouseEvent* event) { HoverAt(event->pos()); });

    ASecondCursor = new QAction(LoadUres(TUresId::SecondCursorAtCursor), this);
    ASecondCursor->setShortcut(Qt::Key_Insert);
    ASecondCursor->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(ASecondCursor, &QAction::triggered, this, [this] { SetSecond(FCursor); });
    ASecondCursorHere = new QAction(LoadUres(TUresId::SecondCursorHere), this);
    connect(ASecondCursorHere, &QAction::triggered, this, [this] {
        if (FMenuPixel)
            PlaceSecondAt(*FMenuPixel);
    });
    ARemoveSecondCursor = new QAction(LoadUres(TUresId::RemoveSecondCursor), this);
    ARemoveSecondCursor->setShortcut(Qt::Key_Delete);
    ARemoveSecondCursor->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(ARemoveSecondCursor, &QAction::triggered, this, [this] { SetSecond(std::nullopt); });
    chart->addActions({ASecondCursorHere, ASecondCursor, ARemoveSecondCursor});
    ASecondCursor->setEnabled(false);
    ARemoveSecondCursor->setEnabled(false);
}

// ---- cursors ---------------------------------------------------------------------------------------

void TChartCursor::SetCursor(const std::optional<TSample>& sample) {
    FCursor = sample;
    ASecondCursor->setEnabled(FCursor.has_value());
    Redraw();
}

void TChartCursor::SetSecond(const std::optional<TSample>& sample) {
    FSecond = sample;
    ARemoveSecondCursor->setEnabled(FSecond.has_value());
    Redraw();
}

void TChartCursor::PlaceSecondAt(const QPoint& at) {
    if (const auto sample = NearestSample(FFrame->Chart1->xAxis->pixelToCoord(at.x())))
        SetSecond(sample);
}

void TChartCursor::MenuAt(const QPoint& at) {
    FMenuPixel = at;
    ASecondCursorHere->setEnabled(FFrame->Chart1->axisRect()->rect().contains(at) &&
                                  !FFrame->LineSeries(0)->data()->isEmpty());
}

std::optional<std::pair<double, double>> TChartCursor::Range() const {
    if (!FCursor || !FSecond)
        return std::nullopt;
    return std::minmax(FCursor->Time, FSecond->Time);
}

std::optional<TChartCursor::TSample> TChartCursor::NearestSample(double time) const {
    // Graph 0 holds every loaded time, shown or not; the other graphs hold the same times.
    const QSharedPointer<QCPGraphDataContainer> keys = FFrame->LineSeries(0)->data();
    if (keys->isEmpty())
        return std::nullopt;
    auto at = keys->findBegin(time, false); // the first time not before `time`
    if (at == keys->constEnd() || (at != keys->constBegin() && time - (at - 1)->key < at->key - time))
        --at;
    TSample sample;
    sample.Time = at->key;
    for (int g = 0; g < std::min(FFrame->GraphCount(), int(TFrameGrafik::GraphSlots)); ++g) {
        // The last point of that time: the range points of the first time come before its value.
        const QSharedPointer<QCPGraphDataContainer> data = FFrame->LineSeries(g)->data();
        const auto end = data->findEnd(sample.Time, false);
        if (end != data->constBegin() && (end - 1)->key == sample.Time)
            sample.Values[size_t(g)] = (end - 1)->value;
    }
    return sample;
}

void TChartCursor::HoverAt(const QPoint& at) {
    if (!FFrame->Chart1->axisRect()->rect().contains(at)) {
        EndHover();
        return;
    }
    FHover = NearestSample(FFrame->Chart1->xAxis->pixelToCoord(at.x()));
    FHoverPixel = at;
    Redraw();
}

void TChartCursor::EndHover() {
    if (!FHover)
        return;
    FHover.reset();
    Redraw();
}

bool TChartCursor::eventFilter(QObject* watched, QEvent* event) {
    // The chart's widget alone, not the frame: it may come here while the frame is being destroyed.
    if (watched == FChartWidget && event->type() == QEvent::Leave)
        EndHover();
    return false;
}

void TChartCursor::Redraw() {
    // The layer alone; a full replot that is queued draws it anyway. A chart being destroyed has no
    // layers left.
    if (layer() && FChartWidget->isVisible())
        layer()->replot();
}

// ---- read-out --------------------------------------------------------------------------------------

std::vector<int> TChartCursor::GraphsShown() const {
    std::vector<int> graphs;
    for (int g = 0; g < std::min(FFrame->GraphCount(), int(TFrameGrafik::GraphSlots)); ++g)
        if (FFrame->GraphShown(g))
            graphs.push_back(g);
    return graphs;
}

QStringList TChartCursor::SampleLines(const TSample& sample) const {
    QStringList lines{FormatUres(TUresId::CursorTime, {TimeText(sample.Time)})};
    for (int g : GraphsShown()) {
        const double value = sample.Values[size_t(g)];
        lines << (std::isnan(value)
                      ? FormatUres(TUresId::CursorNoValue, {FFrame->GraphName(g)})
                      : FormatUres(TUresId::CursorValue,
                                   {FFrame->GraphName(g), ValueText(value), FFrame->GraphUnit(g)}));
    }
    return lines;
}

QStringList TChartCursor::DeltaLines(const TSample& from, const TSample& to) const {
    QStringList lines{FormatUres(TUresId::CursorDeltaTime, {TimeText(to.Time - from.Time)})};
    for (int g : GraphsShown()) {
        const double a = from.Values[size_t(g)], b = to.Values[size_t(g)];
        lines << (std::isnan(a) || std::isnan(b)
                      ? FormatUres(TUresId::CursorDeltaNoValue, {FFrame->GraphName(g)})
                      : FormatUres(TUresId::CursorDeltaValue,
                                   {FFrame->GraphName(g), DeltaText(b, a), FFrame->GraphUnit(g)}));
    }
    return lines;
}

QStringList TChartCursor::ReadoutLines() const {
    if (!FCursor)
        return {};
    QStringList lines = SampleLines(*FCursor);
    if (FSecond)
        lines << DeltaLines(*FSecond, *FCursor);
    return lines;
}

QStringList TChartCursor::HoverLines() const {
    return FHover ? SampleLines(*FHover) : QStringList();
}

// ---- drawing ---------------------------------------------------------------------------------------

void TChartCursor::applyDefaultAntialiasingHint(QCPPainter* painter) const {
    painter->setAntialiasing(false);
}

QRect TChartCursor::clipRect() const {
    return FFrame->Chart1->axisRect()->rect();
}

void TChartCursor::DrawLine(QCPPainter* painter, double time, Qt::PenStyle style) const {
    const QCPRange range = FFrame->Chart1->xAxis->range();
    if (time < range.lower || time > range.upper)
        return;
    const QRect plot = clipRect();
    const double x = FFrame->Chart1->xAxis->coordToPixel(time);
    painter->setPen(QPen(CursorColour, 1, style));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
}

void TChartCursor::DrawTracker(QCPPainter* painter) const {
    const QRect plot = clipRect();
    const double x = FFrame->Chart1->xAxis->coordToPixel(FHover->Time);
    painter->setPen(QPen(TrackerColour, 1, Qt::DotLine));
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter->setAntialiasing(true);
    for (int g : GraphsShown()) {
        const double value = FHover->Values[size_t(g)];
        if (std::isnan(value))
            continue;
        QCPGraph* line = FFrame->LineSeries(g);
        painter->setPen(QPen(line->pen().color(), 1.5));
        painter->setBrush(Qt::white);
        painter->drawEllipse(QPointF(x, line->valueAxis()->coordToPixel(value)), 4, 4);
    }
    painter->setAntialiasing(false);
    DrawBox(painter, FHoverPixel + QPoint(TrackerOffset, TrackerOffset), HoverLines(), plot);
}

void TChartCursor::draw(QCPPainter* painter) {
    painter->setFont(mParentPlot->font());
    if (FSecond)
        DrawLine(painter, FSecond->Time, Qt::DashLine);
    if (FCursor)
        DrawLine(painter, FCursor->Time, Qt::SolidLine);
    if (FHover)
        DrawTracker(painter);
    const QStringList readout = ReadoutLines();
    if (readout.isEmpty())
        return;
    // In the plot's top right corner.
    const QRect plot = clipRect();
    const QFontMetrics metrics(painter->font());
    int width = 0;
    for (const QString& line : readout)
        width = std::max(width, metrics.horizontalAdvance(line));
    DrawBox(painter, QPointF(plot.right() - BoxMargin - width - 2 * BoxPadding, plot.top() + BoxMargin),
            readout, plot);
}
