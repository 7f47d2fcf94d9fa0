/*
 * Puts one plot with up to three line graphs, their event marks, envelope bands and limit lines
 * above two rows of navigation buttons. SetupChart prepares the axes, and points then pass from
 * BeginLoad through AddPoint to EndLoad, which fits the axes to the values seen. Those fitted
 * ranges stay in FSavedRanges as the home position of the vertical buttons, while the horizontal
 * ones start from FStartTime. Zooming keeps the ranges from before the first zoom, so a single
 * undo returns to them. With three graphs, each has its own value axis on the left, and the room
 * for these is worked out again around each draw from the width of their tick labels.
 */
#include "GrafikFrm.h"

#include "Chartcursor.h"
#include "Chartnavigation.h"
#include "Ures.h"
#include "Windowmessage.h"
#include "Workpool.h"
#include "Zoomband.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QHash>
#include <QPalette>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <cstring>

// Stands outside any namespace because Q_INIT_RESOURCE declares the resource's initialiser itself;
// used inside a namespace, it would look for a function of that namespace and fail to link.
static void InitGrafikResources() {
    Q_INIT_RESOURCE(grafikfrm);
}

namespace {

const QString DefaultTitle = QStringLiteral("График измерений (время в сек)");
const QString SpeedAxisTitle = QStringLiteral("Частота вращения (rpm)");
const QString PowerAxisTitle = QStringLiteral("Мощность");
// Indexed by quantity kind; the empty entries are kinds without a name. Each frame starts with its
// own copy in FQuantityNames, while BuildChart reads the first two entries directly for its
// initial titles.
const QStringList DefaultQuantityNames = {QStringLiteral("Крутящий момент"),
                                          QStringLiteral("Сила"),
                                          QStringLiteral("Масса"),
                                          QString(),
                                          QString(),
                                          QString(),
                                          QString()};

const QColor Blue(0, 0, 255);
const QColor Green(0, 128, 0);
const QColor Red(255, 0, 0);
const QColor AxisGreen(0, 128, 0);

// The chart keeps a range whose ends are equal (a graph of one constant value) readable by widening it.
void SetAxisRange(QCPAxis* axis, double minimum, double maximum) {
    // An exact comparison: 5..5 becomes 4..6, but ends that differ even slightly pass unchanged.
    if (minimum == maximum) {
        minimum -= 1;
        maximum += 1;
    }
    axis->setRange(minimum, maximum);
}

void SetAxisRange(QCPAxis* axis, const QCPRange& range) {
    SetAxisRange(axis, range.lower, range.upper);
}

// Unit prefix of the axis titles, chosen by the sensor's scale code; mass is never scaled up.
QString UnitPrefix(int scaleCode, uint8_t quantityKind) {
    // Codes outside the groups tested here, such as 4 to 6, give no prefix. The quantity kind
    // matters only for 7 to 12: code 8 gives "k" for kind 1 but nothing for kind 2.
    if (scaleCode == 0 || (scaleCode >= 13 && scaleCode <= 15))
        return QStringLiteral("mk");
    if (scaleCode >= 1 && scaleCode <= 3)
        return QStringLiteral("m");
    if (scaleCode >= 7 && scaleCode <= 9)
        return quantityKind == 2 ? QString() : QStringLiteral("k");
    if (scaleCode >= 10 && scaleCode <= 12)
        return quantityKind == 2 ? QString() : QStringLiteral("M");
    return QString();
}

// Measures the labels the axis holds from its latest layout, so the result is current only once
// the ticks have been set up for the draw. An axis without labels gives 0.
int MaxLabelsWidth(const QCPAxis* axis) {
    const QFontMetrics metrics(axis->tickLabelFont());
    int widest = 0;
    for (const QString& label : axis->tickVectorLabels())
        widest = std::max(widest, metrics.horizontalAdvance(label));
    return widest;
}

// Red sits in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue. The top byte is
// ignored.
QColor ColourFromBgr(int32_t colour) {
    return QColor(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff);
}

} // namespace

// ---- construction ----------------------------------------------------------------------------------

TFrameGrafik::TFrameGrafik(QWidget* owner) : QWidget(owner), FOwner(owner) {
    // The resources are registered before BuildToolBar asks Image for the buttons' pictures. The
    // chart is built first and takes all the stretch, so the button rows below keep their own
    // height.
    InitGrafikResources();
    FQuantityNames = DefaultQuantityNames;
    setObjectName(QStringLiteral("FrameGrafik1"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    BuildChart();
    layout->addWidget(Chart1, 1);
    BuildToolBar();
    layout->addWidget(ToolBar1);
}

void TFrameGrafik::BuildChart() {
    Chart1 = new QCustomPlot(this);
    Chart1->setObjectName(QStringLiteral("Chart1"));
    Chart1->setBackground(Qt::white);
    Chart1->axisRect()->setBackground(palette().color(QPalette::Base));
    Chart1->legend->setVisible(false);
    Chart1->setNotAntialiasedElements(QCP::aeAll);
    Chart1->setAntialiasedElements(QCP::aeItems | QCP::aePlottables);

    FTitle = new QCPTextElement(Chart1, DefaultTitle, QFont(QStringLiteral("Arial"), 10, QFont::Bold));
    FTitle->setTextColor(Qt::black);
    // The axis rectangle occupies cell (0, 0) of a new plot. The inserted row pushes it down and
    // leaves that cell free; without it the title could not be added there.
    Chart1->plotLayout()->insertRow(0);
    Chart1->plotLayout()->addElement(0, 0, FTitle);

    Chart1->xAxis->setRange(0, 30);
    Chart1->yAxis->setRange(-1000, 1000);
    QCPAxis* left = Chart1->yAxis;
    left->setBasePen(QPen(Blue));
    left->setTickPen(QPen(Blue));
    left->setSubTickPen(QPen(Blue));
    left->setSubTickLength(3);
    left->setTickLabelColor(Blue);
    left->setTickLabelFont(QFont(QStringLiteral("Arial"), 8));
    left->grid()->setPen(QPen(QColor(0, 0, 255, 70), 1, Qt::DotLine));
    left->setLabelFont(QFont(QStringLiteral("Arial"), 8, QFont::Bold));
    left->setLabelColor(Blue);
    left->setLabel(DefaultQuantityNames[0]);
    // Though never shown by this set-up, the right axis is needed: the limit lines are placed
    // against it, and EndLoad and Chart1AfterDraw keep its range equal to the left axis's.
    Chart1->yAxis2->setVisible(false);
    Chart1->yAxis2->setRange(-1000, 1000);
    Chart1->xAxis2->setVisible(false);

    // The slot order is fixed for the whole frame: 0 is the blue graph on the left axis, 1 the
    // green speed graph, 2 the red power graph. All start on the left axis; CreateValueAxis moves
    // 1 and 2 to axes of their own.
    const QColor colours[GraphSlots] = {Blue, Green, Red};
    const QString names[GraphSlots] = {DefaultQuantityNames[1], QStringLiteral("Скорость"), PowerAxisTitle};
    for (int g = 0; g < GraphSlots; ++g) {
        QCPGraph* line = Chart1->addGraph(Chart1->xAxis, Chart1->yAxis);
        // Frame and graph share one container, so what a load appends through FSeriesData is what
        // the graph draws, with no copy at the end.
        FSeriesData[g] = QSharedPointer<TSeriesData>::create();
        line->setData(FSeriesData[g]);
        line->setPen(QPen(colours[g], 2));
        line->setName(names[g]);
        line->setLineStyle(QCPGraph::lsLine);
        line->setAdaptiveSampling(true);
    }
    // A second loop, not part of the first: PointSeries finds the marks of graph g at plot index g
    // + GraphSlots, so all the lines must be created before the first mark series, and nothing
    // that counts as a graph may come between.
    for (int g = 0; g < GraphSlots; ++g) {
        auto* marks = new TMarkSeries(Chart1->xAxis, Chart1->yAxis);
        marks->setPen(QPen(colours[g]));
        marks->setName(names[g]);
    }
    // The envelope bands on a layer of their own behind the lines; the upper bound fills down to the
    // lower one.
    Chart1->addLayer(QStringLiteral("envelope"), Chart1->layer(QStringLiteral("main")),
                     QCustomPlot::limBelow);
    // The envelope series come last for the same reason: created earlier, they would shift the
    // plot indices that PointSeries counts on. The brush takes a copy of the colour at alpha 60,
    // so raising the alpha afterwards changes only the outline.
    for (int g = 0; g < GraphSlots; ++g) {
        auto* low = new TEnvelopeSeries(LineSeries(g));
        auto* high = new TEnvelopeSeries(LineSeries(g));
        QColor band = colours[g];
        band.setAlpha(60);
        high->setBrush(band);
        high->setChannelFillGraph(low);
        // The bounds drawn too: a spike a row or two long is narrower than a pixel and shows as a line.
        band.setAlpha(110);
        for (TEnvelopeSeries* bound : {low, high}) {
            bound->setPen(QPen(band, 1));
            bound->setLayer(QStringLiteral("envelope"));
        }
        FEnvelopes[size_t(g)] = {low, high};
    }

    // The plot deletes its former selection rectangle here, so the pen and the connections below
    // must be given to the new one, after this call. In custom mode the plot neither zooms nor
    // selects by itself; it only reports the finished band.
    Chart1->setSelectionRect(new TZoomBand(Chart1));
    Chart1->setSelectionRectMode(QCP::srmCustom);
    Chart1->selectionRect()->setPen(QPen(Qt::black, 1, Qt::DashLine));
    // The press position is remembered because the rectangle handed over at the end is normalized
    // before use and no longer tells which way the mouse went.
    connect(Chart1, &QCustomPlot::mousePress, this, [this](QMouseEvent* event) { FPressPos = event->pos(); });
    connect(Chart1->selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& rect, QMouseEvent* event) {
                // The direction of the drag picks the action: pressed at x = 300 and released at
                // 120 undoes the zoom, released at 480 it zooms. A band that covers time only goes
                // to FNavigation and leaves the value axes to it.
                if (event->pos().x() < FPressPos.x())
                    UndoZoomChart();
                else if (static_cast<TZoomBand*>(Chart1->selectionRect())->TimeOnly())
                    FNavigation->ZoomTimeToColumns(rect.normalized());
                else
                    ZoomChart(rect.normalized());
                Replot(); // the band goes, also after a drag too flat to zoom
            });
    connect(Chart1->selectionRect(), &QCPSelectionRect::canceled, this, [this] { Replot(); });
    connect(Chart1, &QCustomPlot::mouseDoubleClick, this, &TFrameGrafik::Chart1DblClick);
    // The axis layout is checked twice per draw: after the layout, while it can still be corrected
    // before anything is painted, and after the draw, for what that correction did not settle.
    connect(Chart1, &QCustomPlot::afterLayout, this, &TFrameGrafik::Chart1AfterLayout);
    connect(Chart1, &QCustomPlot::afterReplot, this, &TFrameGrafik::Chart1AfterDraw);
    FCursor = new TChartCursor(this);
    FNavigation = new TChartNavigation(this);
    connect(FNavigation, &TChartNavigation::ContextMenuAt, FCursor, &TChartCursor::MenuAt);
}

// The action is created hidden, since a chart with a single graph has nothing to switch;
// UpdateAxisTitles shows it when there are three.
QAction* TFrameGrafik::MakeVisibilityAction(int image, const QString& hint, void (TFrameGrafik::*handler)()) {
    auto* action = new QAction(Image(image), hint, this);
    action->setToolTip(hint);
    action->setCheckable(true);
    action->setVisible(false);
    // Connected to triggered, not toggled: setChecked emits only the latter, so the correction
    // here and the setChecked calls in ShowGraph do not run the handler again.
    connect(action, &QAction::triggered, this, [this, action, handler] {
        // The handler decides the new state itself; undo the toolkit's own toggle first.
        action->setChecked(!action->isChecked());
        (this->*handler)();
    });
    return action;
}

// Each button is also entered in FButtons, where Button finds it by object name. A null handler
// leaves the click unconnected, as AddActionButton needs for a button whose action does the work.
QToolButton* TFrameGrafik::AddButton(QLayout* row, const QString& name, int image, const QString& hint,
                                     void (TFrameGrafik::*handler)()) {
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setIcon(Image(image));
    button->setIconSize(QSize(20, 18));
    button->setToolTip(hint);
    button->setFixedSize(28, 25);
    button->setAutoRaise(true);
    if (handler)
        connect(button, &QToolButton::clicked, this, handler);
    row->addWidget(button);
    FButtons.push_back(button);
    return button;
}

// The picture 0 and the empty hint are placeholders; setDefaultAction replaces them with the
// action's own icon and tooltip. The button's visibility does not follow the action's, so it is
// hidden here and shown separately in UpdateAxisTitles.
QToolButton* TFrameGrafik::AddActionButton(QLayout* row, const QString& name, QAction* action) {
    auto* button = AddButton(row, name, 0, QString(), nullptr);
    button->setDefaultAction(action);
    button->setVisible(false);
    return button;
}

// AddWindowButton depends on this structure: the second row must stay item 1 of the outer layout
// and must end with its stretch. ToolBar1 has to exist before the first AddButton call, which
// makes it the button's parent.
void TFrameGrafik::BuildToolBar() {
    ToolBar1 = new QWidget(this);
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    auto* rows = new QVBoxLayout(ToolBar1);
    rows->setContentsMargins(2, 1, 2, 1);
    rows->setSpacing(0);
    auto* row1 = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    row1->setSpacing(1);
    row2->setSpacing(1);
    rows->addLayout(row1);
    rows->addLayout(row2);

    AMomentVisible = MakeVisibilityAction(23, QStringLiteral("Сделать видимым синий график"),
                                          &TFrameGrafik::AMomentVisibleExecute);
    // Only the blue graph starts checked, matching a chart where CreateValueAxis hides the other
    // two. The visibility handlers take these check marks as the current state, so the marks and
    // the graphs must agree from the start.
    AMomentVisible->setChecked(true);
    ASpeedVisible = MakeVisibilityAction(22, QStringLiteral("Сделать видимым зеленый график"),
                                         &TFrameGrafik::ASpeedVisibleExecute);
    APowerVisible = MakeVisibilityAction(21, QStringLiteral("Сделать видимым красный график"),
                                         &TFrameGrafik::APowerVisibleExecute);

    // Has no handler of its own and stays hidden until ShowDensityButton.
    TBPlotnost = AddButton(row1, QStringLiteral("TBPlotnost"), 17, QString(), nullptr);
    TBPlotnost->setVisible(false);
    AddActionButton(row1, QStringLiteral("TBPower"), APowerVisible);
    AddActionButton(row1, QStringLiteral("TBSpeed"), ASpeedVisible);
    AddActionButton(row1, QStringLiteral("TBMoment"), AMomentVisible);
    AddButton(row1, QStringLiteral("TBLeft"), 2, QStringLiteral("Показать левый край"),
              &TFrameGrafik::TBLeftClick);
    AddButton(row1, QStringLiteral("TBPrevHoris"), 3, QStringLiteral("Один шаг влево"),
              &TFrameGrafik::TBPrevHorisClick);
    AddButton(row1, QStringLiteral("TBNextHoris"), 0, QStringLiteral("Один шаг вправо"),
              &TFrameGrafik::TBNextHorisClick);
    AddButton(row1, QStringLiteral("TBRight"), 1, QStringLiteral("Показать правый край"),
              &TFrameGrafik::TBRightClick);
    AddButton(row1, QStringLiteral("TBPlusHoris"), 5, QStringLiteral("Увеличить масштаб по горизонтали"),
              &TFrameGrafik::TBPlusHorisClick);
    AddButton(row1, QStringLiteral("TBMinusHoriz"), 6, QStringLiteral("Уменьшить масштаб по горизонтали"),
              &TFrameGrafik::TBMinusHorizClick);
    row1->addStretch(1);

    AddButton(row2, QStringLiteral("TBNullHoris"), 15, QStringLiteral("Исходный масштаб по горизонтали"),
              &TFrameGrafik::TBNullHorisClick);
    // The table serves to collect these seven buttons in FVerticalButtons as well, so that a load
    // can disable them together. The horizontal reset button before them is in the same row but
    // stays usable while loading.
    struct TVertical {
        const char* Name;
        int Image;
        const char* Hint;
        void (TFrameGrafik::*Handler)();
    };
    // These are plain char literals turned into text with fromUtf8, so they must be compiled as
    // UTF-8 or the hints come out garbled.
    const TVertical vertical[] = {
        {"TBBottom", 11, "Показать самый низ", &TFrameGrafik::TBBottomClick},
        {"TBPrevVert", 13, "Один шаг вниз", &TFrameGrafik::TBPrevVertClick},
        {"TBNextVert", 12, "Один шаг вверх", &TFrameGrafik::TBNextVertClick},
        {"TBTop", 10, "Показать самый верх", &TFrameGrafik::TBTopClick},
        {"TBPlusVert", 7, "Увеличить масштаб по вертикали", &TFrameGrafik::TBPlusVertClick},
        {"TBMinusVert", 8, "Уменьшить масштаб по вертикали", &TFrameGrafik::TBMinusVertClick},
        {"TBNullVert", 14, "Исходный масштаб по вертикали", &TFrameGrafik::TBNullVertClick},
    };
    for (const TVertical& v : vertical)
        FVerticalButtons.push_back(
            AddButton(row2, QString::fromUtf8(v.Name), v.Image, QString::fromUtf8(v.Hint), v.Handler));
    AddButton(row2, QStringLiteral("TBClear"), 4, QStringLiteral("Очистка окна графиков"),
              &TFrameGrafik::TBClearClick)
        ->setVisible(false);
    row2->addStretch(1);
}

namespace {

// The toolbars' pictures, each read (and rendered at each size) once per application rather than for
// every button of every channel window.
QHash<int, QIcon> Images;

} // namespace

QIcon TFrameGrafik::Image(int index) {
    // The cache holds nothing before the first picture, so the clean-up below is registered once
    // for a filled cache and again only if it has been emptied.
    const auto found = Images.constFind(index);
    if (found != Images.cend())
        return *found;
    // Emptied while the application still stands: pictures must not outlive it.
    if (Images.isEmpty())
        qAddPostRoutine([] { Images.clear(); });
    // The number is padded to two digits: index 5 gives ilgraf05.svg, index 12 ilgraf12.svg.
    const QString path = QStringLiteral(":/grafik/ilgraf%1.svg").arg(index, 2, 10, QLatin1Char('0'));
    return *Images.insert(index, QIcon(path));
}

// A linear search that returns null for an unknown name. UpdateAxisTitles uses the result
// unchecked, so the names it asks for must stay the same as those given in BuildToolBar.
QToolButton* TFrameGrafik::Button(const QString& name) const {
    for (QToolButton* button : FButtons)
        if (button->objectName() == name)
            return button;
    return nullptr;
}

// Successive calls keep their order. The row has nine buttons and the stretch at first, ten items,
// so the first new button goes to index 9; the next finds eleven items and goes to index 10, right
// after it.
QToolButton* TFrameGrafik::AddWindowButton(const QString& name, QAction* action) {
    auto* row = static_cast<QHBoxLayout*>(ToolBar1->layout()->itemAt(1)->layout());
    auto* button = new QToolButton(ToolBar1);
    button->setObjectName(name);
    button->setDefaultAction(action);
    button->setIconSize(QSize(20, 18));
    button->setFixedSize(28, 25);
    button->setAutoRaise(true);
    row->insertWidget(row->count() - 1, button); // before the row's closing stretch
    FButtons.push_back(button);
    return button;
}

// The cast is unchecked and rests on the creation order in BuildChart. The argument must be a
// valid slot; the public methods that take a graph number from outside test it before they come
// here.
TMarkSeries* TFrameGrafik::PointSeries(int graph) const {
    return static_cast<TMarkSeries*>(Chart1->graph(graph + GraphSlots));
}

QString TFrameGrafik::QuantityName() const {
    return FQuantityKind < FQuantityNames.size() ? FQuantityNames[FQuantityKind] : QString();
}

// Queued, so several calls before control returns to the event loop cost one draw. Methods that
// call each other may therefore each ask for a replot, and a request from within a draw starts no
// nested one.
void TFrameGrafik::Replot() {
    Chart1->replot(QCustomPlot::rpQueuedReplot);
}

// ---- set-up ----------------------------------------------------------------------------------------

QCPAxis* TFrameGrafik::CreateValueAxis(int graph, const QColor& colour, const QString& title) {
    QCPAxis* left = Chart1->yAxis;
    QCPAxis* axis = Chart1->axisRect()->addAxis(QCPAxis::atLeft);
    // The line and its event marks move together; left on different axes, a mark would no longer
    // sit on its curve.
    LineSeries(graph)->setValueAxis(axis);
    PointSeries(graph)->setValueAxis(axis);
    // The new axis starts as a copy of the left axis, then takes the graph's colour.
    axis->setRange(left->range());
    axis->setTickLabelFont(left->tickLabelFont());
    axis->setLabelFont(left->labelFont());
    axis->setSubTickLength(left->subTickLengthIn(), left->subTickLengthOut());
    axis->grid()->setPen(QPen(QColor(colour.red(), colour.green(), colour.blue(), 70), 1, Qt::DotLine));
    axis->setBasePen(QPen(colour));
    axis->setTickPen(QPen(colour));
    axis->setSubTickPen(QPen(colour));
    axis->setTickLabelColor(colour);
    axis->setLabelColor(colour);
    axis->setLabel(title);
    // The axis starts with its graph and grid hidden. The visibility handlers later turn on at
    // most one coloured grid, so that the grids of several scales do not overlap.
    axis->grid()->setVisible(false);
    axis->setVisible(false);
    LineSeries(graph)->setVisible(false);
    PointSeries(graph)->setVisible(false);
    return axis;
}

// The plot owns the line. Both ends lie at zero until AddPoint places them at the first point's
// time, so before any data there is no line to see.
QCPItemLine* TFrameGrafik::CreateLimitLine() {
    auto* line = new QCPItemLine(Chart1);
    for (QCPItemPosition* end : {line->start, line->end}) {
        end->setAxes(Chart1->xAxis, Chart1->yAxis2);
        end->setCoords(0, 0);
    }
    line->setPen(QPen(Red, 1, Qt::DashLine));
    line->setVisible(true);
    return line;
}

void TFrameGrafik::SetupChart(uint8_t quantityKind, double startTime, double initialSpan, double baseMaximum,
                              double speedMaximum, double powerMaximum, const QString& unitText,
                              int scaleCode, float permissibleLimit) {
    // The start time and the time range are set before ClearGraphs, which ends by moving the view
    // to FStartTime with the axis's present width.
    FStartTime = startTime;
    FInitialSpan = initialSpan;
    SetAxisRange(Chart1->xAxis, startTime, startTime + initialSpan);
    FQuantityKind = quantityKind;
    // Kind 0 is the one with three graphs, torque with speed and power. Every other kind uses slot
    // 0 alone, and much of the frame tests for the count of 3.
    FGraphCount = quantityKind == 0 ? 3 : 1;
    FLimit = permissibleLimit;
    // Arms the two one-time steps of a new set-up: the next zoom stores the speed and power
    // ranges, and the next AddPoint moves the view to its time and adds the range points.
    FZoomSavePending = true;
    FFirstPointPending = true;
    ClearGraphs();
    FUnitText = unitText.left(5);
    FScaleCode = scaleCode;
    // A limit of 0 means there is none, and the given maximum is used. Otherwise the axis starts
    // at a tenth of the limit, so 500 gives -50..50; this holds until EndLoad fits it to the data.
    if (FLimit != 0)
        SetAxisRange(Chart1->yAxis, -0.1 * FLimit, 0.1 * FLimit);
    else
        SetAxisRange(Chart1->yAxis, -baseMaximum, baseMaximum);
    // The two extra axes are created on the first set-up that needs them and reused later;
    // creating them each time would pile up axes at the left edge. Until EndLoad replaces them,
    // the saved ranges here are what the vertical buttons return to.
    if (FGraphCount == 3) {
        FSavedRanges[1] = QCPRange(-10, speedMaximum);
        FSavedRanges[2] = QCPRange(-powerMaximum, powerMaximum);
        if (!FSpeedAxis)
            FSpeedAxis = CreateValueAxis(1, AxisGreen, SpeedAxisTitle);
        SetAxisRange(FSpeedAxis, -10, 100);
        if (!FPowerAxis)
            FPowerAxis = CreateValueAxis(2, Red, PowerAxisTitle);
        SetAxisRange(FPowerAxis, -100, 100);
    }
    Chart1->yAxis->setLabel(QuantityName());
    SetAxisRange(Chart1->xAxis, startTime, startTime + initialSpan);
    // Has to follow the creation of the axes, because with three graphs it reads and rewrites the
    // power axis's label.
    UpdateAxisTitles();
    if (!FUpperLimit)
        FUpperLimit = CreateLimitLine();
    if (!FLowerLimit)
        FLowerLimit = CreateLimitLine();
    ApplyAxisLayout();
    // Set last, so that the layout checks made around each draw do not act on a half-prepared
    // chart.
    FSetUp = true;
    Replot();
}

void TFrameGrafik::UpdateAxisTitles() {
    QString suffix = QStringLiteral(" (") + UnitPrefix(FScaleCode, FQuantityKind);
    if (FGraphCount == 3) {
        // The label itself is the store of the title, so a unit from an earlier call is cut off
        // first. In "Мощность (kW)" the bracket is at index 9; cutting to 8 also drops the space.
        // Without this each set-up would append another unit.
        QString power = FPowerAxis->label();
        const int bracket = power.indexOf(QLatin1Char('('));
        if (bracket >= 0)
            power.truncate(std::max(0, bracket - 1));
        FPowerAxis->setLabel(power + suffix + QStringLiteral("W)"));
    } else {
        LineSeries(0)->setName(QuantityName());
    }
    for (QAction* action : {AMomentVisible, ASpeedVisible, APowerVisible})
        action->setVisible(FGraphCount == 3);
    for (const char* name : {"TBMoment", "TBSpeed", "TBPower"})
        Button(QString::fromUtf8(name))->setVisible(FGraphCount == 3);
    // The prefix is already in the suffix, so unit "Nm" with code 8 gives " (kNm)". This comes
    // after the power title, which needs the same prefix but always ends in W.
    suffix += FUnitText + QStringLiteral(")");
    Chart1->yAxis->setLabel(QuantityName() + suffix);
}

// ---- loading ---------------------------------------------------------------------------------------

void TFrameGrafik::SetVerticalButtonsEnabled(bool enabled) {
    for (QToolButton* button : FVerticalButtons)
        button->setEnabled(enabled);
}

void TFrameGrafik::BeginLoad(qsizetype points, bool envelope) {
    // The value axes follow the data of the pass; EndLoad fixes them to its ranges.
    SetVerticalButtonsEnabled(false);
    FLoading = true;
    // Room in the graphs shown, and for the range points of a first pass. Making room moves each series'
    // points, a copy bound by memory speed: the series move side by side, on the process's workers.
    std::vector<std::function<void()>> moves;
    for (int g = 0; g < GraphSlots; ++g) {
        // The two extra places are for the range points AddPoint puts before the first real one:
        // 10000 points need 10002. Graphs not in use get no room, and a count still at 0 is
        // treated as one graph.
        const qsizetype room = g < std::max(FGraphCount, 1) ? points + 2 : 0;
        // Each task works on a single container or bound and on nothing the others touch, so they
        // need no lock among themselves.
        moves.emplace_back([data = FSeriesData[g].data(), room] { data->BeginMerge(room); });
        if (envelope && room > 0)
            for (TEnvelopeSeries* bound : {FEnvelopes[size_t(g)].first, FEnvelopes[size_t(g)].second})
                moves.emplace_back([bound, points] { bound->BeginPass(points); });
    }
    TWorkPool::Instance().RunAll(moves);
}

void TFrameGrafik::AddPoint(int graph, double time, double value) {
    // Tested before the first-point flag, so a point with a bad graph number does not use up the
    // one-time set-up below.
    if (graph < 0 || graph >= GraphSlots)
        return;
    auto add = [this](int g, double t, double v) {
        // Gaps are kept out of the value range. A NaN stored as the first value would stay there,
        // since comparisons with it are false, and EndLoad would then have no usable range for the
        // axis.
        if (!std::isnan(v)) {
            std::optional<QCPRange>& range = FValueRanges[g];
            if (!range)
                range = QCPRange(v, v);
            range->lower = std::min(range->lower, v);
            range->upper = std::max(range->upper, v);
        }
        // During a load, points go straight into the container between its BeginMerge and
        // EndMerge. Outside one they go through the graph, which inserts each at its place by
        // time.
        if (FLoading)
            FSeriesData[g]->Append(t, v);
        else
            LineSeries(g)->addData(t, v);
    };
    // Runs once per SetupChart, for the first point of any graph, even a gap. The view keeps its
    // width and moves to the real first time, which also becomes FStartTime, the left stop of the
    // horizontal navigation.
    if (FFirstPointPending) {
        FFirstPointPending = false;
        const double span = Chart1->xAxis->range().size();
        SetAxisRange(Chart1->xAxis, time, time + span);
        FStartTime = time;
        // The lines first reach over the initial span only; SetLimitLinesEnd draws them out to the
        // end of the recording.
        if (FUpperLimit && FLowerLimit) {
            FUpperLimit->start->setCoords(FStartTime, FLimit);
            FUpperLimit->end->setCoords(FStartTime + FInitialSpan, FLimit);
            FLowerLimit->start->setCoords(FStartTime, -FLimit);
            FLowerLimit->end->setCoords(FStartTime + FInitialSpan, -FLimit);
        }
        // Range points: a vertical stroke at the first time that keeps every value axis from
        // shrinking below its nominal range once the load has set the axes to the data.
        const double v = std::min(0.1 * FLimit, 1000.0);
        // A limit of 500 gives points at +50 and -50, one of 20000 is capped to ±1000, and no
        // limit puts both at zero. They go through the same function as real points and so count
        // in the value range.
        add(0, time, +v);
        add(0, time, -v);
        // The same bounds SetupChart gives the speed and power axes, so a recording at standstill
        // still shows a scale of -10..100 for the speed.
        if (FGraphCount == 3) {
            add(1, time, -10);
            add(1, time, 100);
            add(2, time, -100);
            add(2, time, 100);
        }
    }
    add(graph, time, value);
}

void TFrameGrafik::AddGapPoint(int graph, double time, double /*value*/) {
    // A point without a value breaks the line there.
    AddPoint(graph, time, std::numeric_limits<double>::quiet_NaN());
}

// Marks do not enter FValueRanges, so one that lies outside the graph's values does not widen the
// axis at EndLoad.
void TFrameGrafik::AddEventMark(int graph, double time, double value, int eventNumber, int32_t colour) {
    if (graph < 0 || graph >= GraphSlots)
        return;
    PointSeries(graph)->AddMark(time, value, QString::number(eventNumber), ColourFromBgr(colour));
}

// The returned function holds shared pointers to the points and no reference to the frame, so the
// containers last as long as it does. A count beyond the slots is clamped.
TPassDecoder::TBlockSink TFrameGrafik::EnvelopeWriter(int graphs) const {
    graphs = std::clamp(graphs, 0, GraphSlots);
    std::vector<std::pair<QSharedPointer<TSeriesData>, QSharedPointer<TSeriesData>>> bounds;
    for (int g = 0; g < graphs; ++g)
        bounds.emplace_back(FEnvelopes[size_t(g)].first->Points(), FEnvelopes[size_t(g)].second->Points());
    return [bounds = std::move(bounds)](int64_t first, const TPassDecoder::TBlock& block) {
        // This count is also the row length of the block's Low and High arrays: with three graphs,
        // row 2 of graph 1 is at 2 * 3 + 1 = 7. The count passed to EnvelopeWriter must therefore
        // match the one the block was filled with.
        const size_t graphs = bounds.size();
        for (int64_t k = 0; k < block.Rows; ++k) {
            if (!(block.Status[size_t(k)] & TPassDecoder::RowRead))
                continue; // no bound for a row that could not be read
            const double time = block.Times[size_t(k)];
            for (size_t g = 0; g < graphs; ++g) {
                // The index is the row's place in the whole pass, the block's first row plus its
                // offset, so the points need no appending and an unreadable row leaves its own
                // place untouched.
                bounds[g].first->Set(first + k, time, block.Low[size_t(k) * graphs + g]);
                bounds[g].second->Set(first + k, time, block.High[size_t(k) * graphs + g]);
            }
        }
    };
}

void TFrameGrafik::EnvelopeGap(int graph, int64_t index) {
    if (graph < 0 || graph >= GraphSlots)
        return;
    constexpr double gap = std::numeric_limits<double>::quiet_NaN();
    // Both bounds get the break at the same index; with only one broken, the band would still have
    // an edge where there is no data.
    FEnvelopes[size_t(graph)].first->Points()->SetValue(index, gap);
    FEnvelopes[size_t(graph)].second->Points()->SetValue(index, gap);
}

void TFrameGrafik::ClearEnvelope() {
    for (const auto& [low, high] : FEnvelopes) {
        low->Release();
        high->Release();
    }
}

void TFrameGrafik::ReservePoints(qsizetype points) {
    for (int g = 0; g < std::max(FGraphCount, 1); ++g)
        FSeriesData[g]->Reserve(points + 2); // and the range points
}

QCPRange TFrameGrafik::SeriesValueRange(int graph) const {
    // A graph that received no real value keeps its axis range as it is, so EndLoad changes
    // nothing for it.
    return FValueRanges[graph] ? *FValueRanges[graph] : ValueAxis(graph)->range();
}

void TFrameGrafik::EndLoad() {
    // Each series ends its pass on its own (a look over every point for the bands), side by side on the
    // process's workers.
    std::vector<std::function<void()>> ends;
    for (const auto& data : FSeriesData)
        ends.emplace_back([data = data.data()] { data->EndMerge(); });
    for (const auto& [low, high] : FEnvelopes)
        for (TEnvelopeSeries* bound : {low, high})
            ends.emplace_back([bound] { bound->EndPass(); });
    // The merges come before the flag is cleared and the axes are set, so that points added later
    // find finished containers.
    TWorkPool::Instance().RunAll(ends);
    FLoading = false;
    SetVerticalButtonsEnabled(true);
    // The range includes the range points: values from -20 to 310 with a limit of 500 give
    // -50..310. It becomes both the axis range and the home range for TBNullVertClick and the
    // bottom and top buttons.
    FSavedRanges[0] = SeriesValueRange(0);
    SetAxisRange(Chart1->yAxis, FSavedRanges[0]);
    // Set here as well, so that the limit lines are right in the first draw and need no second one
    // from Chart1AfterDraw.
    SetAxisRange(Chart1->yAxis2, FSavedRanges[0]);
    if (FGraphCount == 3) {
        FSavedRanges[1] = SeriesValueRange(1);
        FSavedRanges[2] = SeriesValueRange(2);
        SetAxisRange(FSpeedAxis, FSavedRanges[1]);
        SetAxisRange(FPowerAxis, FSavedRanges[2]);
    }
    Replot();
}

void TFrameGrafik::SetLimitLinesEnd(double time) {
    if (!FUpperLimit || !FLowerLimit)
        return;
    FUpperLimit->end->setCoords(time, FLimit);
    FLowerLimit->end->setCoords(time, -FLimit);
    Replot();
}

// Empties the series, the marks and the collected ranges together; old ranges left behind would
// widen the axes of the next load. The first-point flag is not touched: SetupChart sets it.
void TFrameGrafik::ClearGraphs() {
    for (int g = 0; g < GraphSlots; ++g) {
        FSeriesData[g]->ClearAll();
        PointSeries(g)->ClearMarks();
        FValueRanges[g].reset();
    }
    ClearEnvelope();
    TBLeftClick();
}

void TFrameGrafik::ShowDensityButton() {
    TBPlotnost->setVisible(true);
}

void TFrameGrafik::Chart1DblClick(QMouseEvent* event) {
    const double time = LineSeries(0)->keyAxis()->pixelToCoord(event->pos().x());
    // The time travels as the raw bits of the double in two 32-bit message parameters, low half
    // first. For 1.5 these are 0 and 0x3FF80000; the receiver has to join them in the same order
    // to get the exact value back.
    uint64_t bits = 0;
    std::memcpy(&bits, &time, sizeof bits);
    PostWindowMessage(FOwner, WM_FRAME_TIME, static_cast<uint32_t>(bits), static_cast<uint32_t>(bits >> 32));
}

// ---- horizontal navigation -------------------------------------------------------------------------

double TFrameGrafik::LastTime() const {
    // Reads graph 0 only. The points are sorted by time, so the last one is the latest; an empty
    // graph gives 0.
    const auto& data = LineSeries(0)->data();
    return data->isEmpty() ? 0.0 : (data->constEnd() - 1)->key;
}

void TFrameGrafik::ShowTimeWindow(double minimum, double maximum) {
    // Stops the view at the start while keeping its width: with a start of 0, a step left from
    // 10..40 asks for -20..10 and gets 0..30. There is no such stop on the right; TBNextHorisClick
    // sees to that itself.
    if (minimum < FStartTime)
        SetAxisRange(Chart1->xAxis, FStartTime, FStartTime + Chart1->xAxis->range().size());
    else
        SetAxisRange(Chart1->xAxis, minimum, maximum);
    Replot();
}

void TFrameGrafik::TBLeftClick() {
    ShowTimeWindow(FStartTime, FStartTime + Chart1->xAxis->range().size());
}

void TFrameGrafik::TBPrevHorisClick() {
    const QCPRange r = Chart1->xAxis->range();
    ShowTimeWindow(r.lower - r.size(), r.upper - r.size());
}

void TFrameGrafik::TBNextHorisClick() {
    const QCPRange r = Chart1->xAxis->range();
    // A step that would pass the last point goes to the right edge instead. From 0..30 with the
    // last point at 50, the next window would end at 60, so the view becomes 21.5..51.5; with the
    // last point at 70 it is 30..60.
    if (r.upper + r.size() > LastTime())
        TBRightClick();
    else
        ShowTimeWindow(r.lower + r.size(), r.upper + r.size());
}

void TFrameGrafik::TBRightClick() {
    // When the recording is shorter than the window, the computed left edge falls before the start
    // and ShowTimeWindow returns the view to it: a last point at 10 in a window of 30 shows 0..30.
    const double span = Chart1->xAxis->range().size();
    const double last = LastTime();
    // The last point stays at 95 % of the window's width.
    ShowTimeWindow(last - span + 0.05 * span, last + 0.05 * span);
}

// The left edge stays and the width halves, 10..40 to 10..25; TBMinusHorizClick doubles it again,
// so the two undo each other. TBNullHorisClick likewise restores only the width, not the position.
void TFrameGrafik::TBPlusHorisClick() {
    const QCPRange r = Chart1->xAxis->range();
    SetAxisRange(Chart1->xAxis, r.lower, r.lower + 0.5 * r.size());
    Replot();
}

void TFrameGrafik::TBMinusHorizClick() {
    const QCPRange r = Chart1->xAxis->range();
    SetAxisRange(Chart1->xAxis, r.lower, r.lower + 2 * r.size());
    Replot();
}

void TFrameGrafik::TBNullHorisClick() {
    const QCPRange r = Chart1->xAxis->range();
    SetAxisRange(Chart1->xAxis, r.lower, r.lower + FInitialSpan);
    Replot();
}

void TFrameGrafik::CenterOnTime(double time) {
    // The width is read before the range changes and used for both attempts. With a width of 30
    // and a start of 0, time 5 would give -10..20 and so shows 0..30, with the time left of the
    // centre.
    const double span = Chart1->xAxis->range().size();
    SetAxisRange(Chart1->xAxis, time - 0.5 * span, time + 0.5 * span);
    // The test is against zero: recordings start at time zero.
    if (Chart1->xAxis->range().lower < 0)
        SetAxisRange(Chart1->xAxis, FStartTime, FStartTime + span);
    Replot();
}

// ---- vertical navigation ---------------------------------------------------------------------------

QCPAxis* TFrameGrafik::ValueAxis(int graph) const {
    // Falls back to the left axis as long as the graph has no axis of its own, so callers get a
    // valid axis for any number.
    if (graph == 1 && FSpeedAxis)
        return FSpeedAxis;
    if (graph == 2 && FPowerAxis)
        return FPowerAxis;
    return Chart1->yAxis;
}

// The move is a plain function pointer, so the lambdas passed in cannot capture anything. Hidden
// axes move too, which keeps a graph in step with the others when it is shown later.
void TFrameGrafik::MoveValueAxes(QCPRange (*move)(const QCPRange& current, const QCPRange& saved)) {
    const int axes = FGraphCount == 3 ? 3 : 1;
    for (int a = 0; a < axes; ++a) {
        QCPAxis* axis = ValueAxis(a);
        SetAxisRange(axis, move(axis->range(), FSavedRanges[a]));
    }
    Replot();
}

// Keeps the current height and places it at an end of the saved range: for saved -50..310 and a
// view of 100..200 this gives -50..50, and TBTopClick gives 210..310.
void TFrameGrafik::TBBottomClick() {
    MoveValueAxes([](const QCPRange& r, const QCPRange& s) { return QCPRange(s.lower, s.lower + r.size()); });
}

void TFrameGrafik::TBTopClick() {
    MoveValueAxes([](const QCPRange& r, const QCPRange& s) { return QCPRange(s.upper - r.size(), s.upper); });
}

// The vertical steps move by a full window height and do not stop at the saved range, unlike the
// step to the left in time.
void TFrameGrafik::TBPrevVertClick() {
    MoveValueAxes(
        [](const QCPRange& r, const QCPRange&) { return QCPRange(r.lower - r.size(), r.upper - r.size()); });
}

void TFrameGrafik::TBNextVertClick() {
    MoveValueAxes(
        [](const QCPRange& r, const QCPRange&) { return QCPRange(r.lower + r.size(), r.upper + r.size()); });
}

void TFrameGrafik::TBPlusVertClick() {
    MoveValueAxes([](const QCPRange& r, const QCPRange&) {
        // A quarter off each end halves the height about its middle, 0..100 to 25..75. The half
        // added at each end in TBMinusVertClick turns 25..75 back into 0..100.
        const double d = 0.25 * r.size();
        return QCPRange(r.lower + d, r.upper - d);
    });
}

void TFrameGrafik::TBMinusVertClick() {
    MoveValueAxes([](const QCPRange& r, const QCPRange&) {
        const double d = 0.5 * r.size();
        return QCPRange(r.lower - d, r.upper + d);
    });
}

void TFrameGrafik::TBNullVertClick() {
    MoveValueAxes([](const QCPRange&, const QCPRange& s) { return s; });
}

// ---- zoom ------------------------------------------------------------------------------------------

void TFrameGrafik::ZoomChart(const QRect& rect) {
    if (rect.width() < 2 || rect.height() < 2)
        return;
    QCPAxis* bottom = Chart1->xAxis;
    QCPAxis* left = Chart1->yAxis;
    // Only the first zoom in a row stores the origin. Later ones find it set, so an undo after
    // three zooms goes straight back to the view before the first.
    if (!FChartZoomOrigin)
        FChartZoomOrigin = std::make_pair(bottom->range(), left->range());
    // Both pixels are converted before the range is set, since the new range changes the
    // conversion. For the value axis the rectangle's bottom gives the lower end, because pixel
    // rows count downwards.
    SetAxisRange(bottom, bottom->pixelToCoord(rect.left()), bottom->pixelToCoord(rect.right()));
    SetAxisRange(left, left->pixelToCoord(rect.bottom()), left->pixelToCoord(rect.top()));
    // The speed and power axes have scales of their own, so they are given the pixel rows and not
    // the values of the left axis.
    Chart1Zoom(rect.top(), rect.bottom());
    Replot();
}

void TFrameGrafik::UndoZoomChart() {
    if (!FChartZoomOrigin)
        return;
    SetAxisRange(Chart1->xAxis, FChartZoomOrigin->first);
    SetAxisRange(Chart1->yAxis, FChartZoomOrigin->second);
    // Cleared so that the next zoom stores a fresh origin; without an origin, an undo does
    // nothing. Chart1UndoZoom then restores the other two axes and rearms their storing in the
    // same way.
    FChartZoomOrigin.reset();
    Chart1UndoZoom();
    Replot();
}

// Stores what ZoomChart and Chart1Zoom would store, without changing a range, so that
// UndoZoomChart also works after the ranges are set by other means. Repeated calls keep the first
// origin.
void TFrameGrafik::SaveZoomOrigin() {
    if (!FChartZoomOrigin)
        FChartZoomOrigin = std::make_pair(Chart1->xAxis->range(), Chart1->yAxis->range());
    if (FGraphCount == 3 && FZoomSavePending) {
        FZoomSavePending = false;
        FSavedZoomRanges = {FSpeedAxis->range(), FPowerAxis->range()};
    }
}

void TFrameGrafik::Chart1Zoom(int topRow, int bottomRow) {
    if (FGraphCount != 3)
        return;
    if (FZoomSavePending) {
        FZoomSavePending = false;
        FSavedZoomRanges = {FSpeedAxis->range(), FPowerAxis->range()};
    }
    // Each axis converts the same two rows by its own scale, so all three graphs are cut at the
    // same height and keep their position relative to each other.
    for (QCPAxis* axis : {FSpeedAxis, FPowerAxis})
        SetAxisRange(axis, axis->pixelToCoord(bottomRow), axis->pixelToCoord(topRow));
}

void TFrameGrafik::Chart1UndoZoom() {
    if (FGraphCount != 3)
        return;
    SetAxisRange(FSpeedAxis, FSavedZoomRanges[0]);
    SetAxisRange(FPowerAxis, FSavedZoomRanges[1]);
    FZoomSavePending = true;
}

// ---- axis layout -----------------------------------------------------------------------------------

TFrameGrafik::TAxisLayout TFrameGrafik::CalcAxisLayout(int chartWidth, const TLabelWidths& labelWidths) {
    // Percentages of the chart width, in whole numbers. At 800 pixels with labels 40, 30 and 35
    // wide, they are 80 * 100 / 800 = 10 for the left axis, 8 for speed and 9 for power. A hidden
    // axis, or a chart without width, counts as 0.
    int p[3] = {0, 0, 0};
    for (int a = 0; a < 3; ++a)
        if (labelWidths[a] && chartWidth > 0)
            p[a] = ((*labelWidths[a] + 40) * 100) / chartWidth;
    const int pL = p[0], pS = p[1], pP = p[2];
    TAxisLayout layout;
    // With 10, 8 and 9 the margin is 19 - 1 = 18, the speed axis stands at -(10 + 1 + 1) = -12 and
    // the power axis at -(20 + 2) = -22. Without the left axis the speed axis moves to 0, and
    // power does so when both others are hidden.
    layout.LeftMargin = (pS + pP + 2) - (pS + pP + 2) / 10;
    layout.SpeedPosition = pL == 0 ? 0 : -(pL + (pL + 1) / 10 + 1);
    layout.PowerPosition = (pL == 0 && pS == 0) ? 0 : -(pL + pS + 2 + (pL + pS + 2) / 10);
    return layout;
}

TFrameGrafik::TAxisLayout TFrameGrafik::CalcAxisLayout() const {
    TLabelWidths widths;
    const QCPAxis* axes[3] = {Chart1->yAxis, FSpeedAxis, FPowerAxis};
    // Axes that do not exist or are hidden stay without a width, which tells the calculation to
    // reserve nothing for them.
    for (int a = 0; a < 3; ++a)
        if (axes[a] && axes[a]->visible())
            widths[a] = MaxLabelsWidth(axes[a]);
    return CalcAxisLayout(Chart1->width(), widths);
}

void TFrameGrafik::ApplyAxisLayout() {
    if (FGraphCount != 3)
        return;
    SetAxisLayout(CalcAxisLayout());
    Replot();
}

void TFrameGrafik::SetAxisLayout(const TAxisLayout& layout) {
    FLayout = layout;
    // Percentages of the chart width become pixels: the margin is room beyond the left axis's own, the
    // axis positions are distances from the plot area's left edge.
    const int width = Chart1->width();
    QCPAxisRect* rect = Chart1->axisRect();
    // The left side is taken out of the automatic margins; otherwise the plot would replace the
    // value set below at its next layout.
    rect->setAutoMargins(QCP::msTop | QCP::msRight | QCP::msBottom);
    Chart1->yAxis->setOffset(0);
    // Positions are negative percentages to the left and offsets positive pixels outwards, hence
    // the sign: -12 at a width of 800 becomes 96 pixels, -22 becomes 176.
    FSpeedAxis->setOffset(-FLayout.SpeedPosition * width / 100);
    FPowerAxis->setOffset(-FLayout.PowerPosition * width / 100);
    // The margin never cuts off the labels or the title of the outermost axis.
    int left = AxisRoom(Chart1->yAxis) + FLayout.LeftMargin * width / 100;
    for (QCPAxis* axis : {FSpeedAxis, FPowerAxis})
        left = std::max(left, axis->offset() + AxisRoom(axis));
    QMargins margins = rect->margins();
    margins.setLeft(left);
    rect->setMargins(margins);
}

void TFrameGrafik::Chart1AfterLayout() {
    // The tick labels of the draw about to be made are laid out by now: a layout of the axes that no
    // longer fits them is applied and the chart laid out again before anything is drawn, so that a
    // resize or a zoom that changes the labels' width costs one draw of the graphs, not two.
    if (FGraphCount != 3 || !FSetUp)
        return;
    const TAxisLayout layout = CalcAxisLayout();
    // Without this test every draw would lay the chart out twice.
    if (layout == FLayout)
        return;
    SetAxisLayout(layout);
    // The layout phases of this draw are already over, so they are run once more by hand;
    // otherwise the new margin and offsets would show only in the next draw.
    QCPLayoutElement* plot = Chart1->plotLayout();
    for (const auto phase :
         {QCPLayoutElement::upPreparation, QCPLayoutElement::upMargins, QCPLayoutElement::upLayout})
        plot->update(phase);
}

void TFrameGrafik::Chart1AfterDraw() {
    const QCPRange left = Chart1->yAxis->range();
    // Once the ranges are equal the test fails, so the extra draw happens once per change and does
    // not go on forever.
    if (Chart1->yAxis2->range() != left) {
        Chart1->yAxis2->setRange(left);
        Replot(); // the limit lines are drawn against the right axis
    }
    // Chart1AfterLayout corrects only once, and a new margin changes the plot's width and possibly
    // its labels. If the layout still does not fit, the owner is told rather than the chart laid
    // out again from within its own draw.
    if (FGraphCount == 3 && FSetUp && CalcAxisLayout() != FLayout)
        PostWindowMessage(FOwner, WM_FRAME_LAYOUT);
}

// ---- graph visibility ------------------------------------------------------------------------------

QString TFrameGrafik::GraphName(int graph) const {
    // A single graph is named after its quantity whatever number is passed. With three, a number
    // out of range takes the name of the nearest slot.
    if (FGraphCount != 3)
        return QuantityName();
    const TUresId names[GraphSlots] = {TUresId::Torque1, TUresId::Speed1, TUresId::Power};
    return LoadUres(names[std::clamp(graph, 0, GraphSlots - 1)]);
}

QString TFrameGrafik::GraphUnit(int graph) const {
    // Speed never takes a prefix. Torque and power share the sensor's one: with code 8 and the
    // unit "Nm" they give "kNm" and "kW".
    if (graph == 1)
        return QStringLiteral("rpm");
    const QString prefix = UnitPrefix(FScaleCode, FQuantityKind);
    return graph == 2 ? prefix + QStringLiteral("W") : prefix + FUnitText;
}

bool TFrameGrafik::GraphShown(int graph) const {
    // Slots beyond the graphs in use are never shown. A single graph cannot be switched off, so it
    // counts as shown without asking the line.
    if (graph < 0 || graph >= std::max(std::min(FGraphCount, int(GraphSlots)), 1))
        return false;
    return FGraphCount != 3 || LineSeries(graph)->visible();
}

// Changes the check mark, axis, line and marks together, because the handlers below read the mark
// as the graph's state. The limit lines belong to graph 0 and go with it. The grids and the replot
// are left to the caller.
void TFrameGrafik::ShowGraph(int graph, bool shown) {
    QAction* actions[3] = {AMomentVisible, ASpeedVisible, APowerVisible};
    actions[graph]->setChecked(shown);
    ValueAxis(graph)->setVisible(shown);
    LineSeries(graph)->setVisible(shown);
    PointSeries(graph)->setVisible(shown);
    if (graph == 0)
        for (QCPItemLine* line : {FUpperLimit, FLowerLimit})
            if (line)
                line->setVisible(shown);
}

void TFrameGrafik::SetGrid(QCPAxis* axis, bool shown) {
    if (axis)
        axis->grid()->setVisible(shown);
}

void TFrameGrafik::DoMomentVisible() {
    if (FGraphCount != 3)
        return;
    // The others' states are read before anything changes. At least one graph stays visible:
    // hiding the last one shows another, power after torque, speed after power and torque after
    // speed. The handler called for that finds its own graph unchecked and so takes its showing
    // branch, which ends the chain.
    const bool speed = ASpeedVisible->isChecked(), power = APowerVisible->isChecked();
    if (AMomentVisible->isChecked()) {
        ShowGraph(0, false);
        if (!speed && !power) {
            DoPowerVisible();
            SetGrid(FPowerAxis, true);
        } else if (speed) {
            // Without the left axis one coloured axis has to supply the grid; speed is preferred
            // when both are visible.
            SetGrid(FSpeedAxis, true);
        } else {
            SetGrid(FPowerAxis, true);
        }
    } else {
        ShowGraph(0, true);
        // The left axis's grid comes and goes with the axis, so it needs no call of its own; only
        // the coloured grids have to give way to it.
        SetGrid(FSpeedAxis, false);
        SetGrid(FPowerAxis, false);
    }
    Replot();
}

void TFrameGrafik::DoSpeedVisible() {
    if (FGraphCount != 3)
        return;
    const bool moment = AMomentVisible->isChecked(), power = APowerVisible->isChecked();
    if (ASpeedVisible->isChecked()) {
        ShowGraph(1, false);
        // The last visible graph was switched off, so torque takes over with its own grid. If
        // torque is still visible, nothing is needed: its grid is already the one in use.
        if (!power && !moment) {
            DoMomentVisible();
            SetGrid(FSpeedAxis, false);
            SetGrid(FPowerAxis, false);
        } else if (!moment) {
            SetGrid(FPowerAxis, true);
        }
    } else {
        ShowGraph(1, true);
        // Reached with no other graph visible when DoPowerVisible calls this to replace the last
        // graph. If power alone is visible, the newly shown speed takes the grid over from it;
        // with torque visible no coloured grid is turned on.
        if (!power && !moment) {
            SetGrid(FSpeedAxis, true);
        } else if (!moment) {
            SetGrid(FSpeedAxis, true);
            SetGrid(FPowerAxis, false);
        }
    }
    Replot();
}

void TFrameGrafik::DoPowerVisible() {
    if (FGraphCount != 3)
        return;
    const bool moment = AMomentVisible->isChecked(), speed = ASpeedVisible->isChecked();
    if (APowerVisible->isChecked()) {
        ShowGraph(2, false);
        // Speed replaces power as the last visible graph. When speed was visible already it only
        // receives the grid, unless torque is there with its own.
        if (!speed && !moment) {
            DoSpeedVisible();
            SetGrid(FSpeedAxis, true);
        } else if (!moment) {
            SetGrid(FSpeedAxis, true);
        }
    } else {
        ShowGraph(2, true);
        if (!speed && !moment) {
            SetGrid(FPowerAxis, true);
        } else if (!moment) {
            // The graph shown last gets the grid, the mirror image of DoSpeedVisible, so with
            // torque hidden the grid always matches one visible scale.
            SetGrid(FPowerAxis, true);
            SetGrid(FSpeedAxis, false);
        }
    }
    Replot();
}
