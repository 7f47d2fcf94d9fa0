#include "Chartnavigation.h"

#include "GrafikFrm.h"
#include "Ures.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QToolButton>
#include <QWheelEvent>
#include <cmath>

namespace {

// The keys that press a toolbar button, with or without Ctrl.
struct TKeyButton {
    int Key;
    bool Control;
    const char* Button;
};
const TKeyButton KeyButtons[] = {
    {Qt::Key_Left, false, "TBPrevHoris"}, {Qt::Key_Right, false, "TBNextHoris"},
    {Qt::Key_Up, false, "TBNextVert"},    {Qt::Key_Down, false, "TBPrevVert"},
    {Qt::Key_Home, false, "TBLeft"},      {Qt::Key_End, false, "TBRight"},
    {Qt::Key_PageUp, false, "TBTop"},     {Qt::Key_PageDown, false, "TBBottom"},
    {Qt::Key_Plus, false, "TBPlusHoris"}, {Qt::Key_Minus, false, "TBMinusHoriz"},
    {Qt::Key_Plus, true, "TBPlusVert"},   {Qt::Key_Minus, true, "TBMinusVert"},
};

// The range scaled by `factor` about `centre`.
QCPRange ScaledAbout(const QCPRange& range, double centre, double factor) {
    return QCPRange(centre + (range.lower - centre) * factor, centre + (range.upper - centre) * factor);
}

} // namespace

TChartNavigation::TChartNavigation(TFrameGrafik* frame)
    : QObject(frame), FFrame(frame), FChart(frame->Chart1) {
    FChart->installEventFilter(this);
    FChart->setFocusPolicy(Qt::StrongFocus);
    // Every right button event reaches the chart, which opens its menu itself on a click that did not
    // drag; the toolkit's own context menu event would come on the press, before a drag is known.
    FChart->setContextMenuPolicy(Qt::PreventContextMenu);
    AUndoZoom = new QAction(LoadUres(TUresId::UndoZoom), this);
    connect(AUndoZoom, &QAction::triggered, FFrame, &TFrameGrafik::UndoZoomChart);
    FChart->addAction(AUndoZoom);
}

std::vector<QCPAxis*> TChartNavigation::ValueAxes() const {
    std::vector<QCPAxis*> axes{FChart->yAxis};
    if (FFrame->GraphCount() == 3)
        for (QCPAxis* axis : {FFrame->SpeedAxis(), FFrame->PowerAxis()})
            if (axis)
                axes.push_back(axis);
    return axes;
}

void TChartNavigation::WheelZoom(const QPointF& at, double notches, bool values) {
    if (notches == 0)
        return;
    const double factor = std::pow(WheelFactor, notches);
    FFrame->SaveZoomOrigin();
    if (values) {
        for (QCPAxis* axis : ValueAxes())
            axis->setRange(ScaledAbout(axis->range(), axis->pixelToCoord(at.y()), factor));
    } else {
        QCPAxis* time = FChart->xAxis;
        time->setRange(ScaledAbout(time->range(), time->pixelToCoord(at.x()), factor));
    }
    FChart->replot(QCustomPlot::rpQueuedReplot);
}

void TChartNavigation::ZoomTimeToColumns(const QRect& rect) {
    if (rect.width() < 2)
        return;
    FFrame->SaveZoomOrigin();
    QCPAxis* time = FChart->xAxis;
    time->setRange(time->pixelToCoord(rect.left()), time->pixelToCoord(rect.right()));
}

bool TChartNavigation::eventFilter(QObject* watched, QEvent* event) {
    if (watched != FChart)
        return false;
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint delta = wheel->angleDelta();
        WheelZoom(wheel->position(), (delta.y() != 0 ? delta.y() : delta.x()) / 120.0,
                  wheel->modifiers() & TimeZoomModifier);
        return true;
    }
    case QEvent::MouseButtonPress:
        return MousePress(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
        return MouseMove(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
        return MouseRelease(static_cast<QMouseEvent*>(event));
    case QEvent::KeyPress:
        return KeyPress(static_cast<QKeyEvent*>(event));
    default:
        return false;
    }
}

// The right button belongs to the pan and the menu alone: the chart never sees it, so it starts no
// rubber band.
bool TChartNavigation::MousePress(QMouseEvent* event) {
    if (event->button() != Qt::RightButton)
        return false;
    TPan pan;
    pan.From = event->pos();
    pan.Values = event->modifiers() & Qt::ShiftModifier;
    pan.Time = FChart->xAxis->range();
    for (QCPAxis* axis : ValueAxes())
        pan.ValueRanges.push_back(axis->range());
    FPan = pan;
    return true;
}

bool TChartNavigation::MouseMove(QMouseEvent* event) {
    if (!FPan)
        return false;
    const QPoint moved = event->pos() - FPan->From;
    if (!FPan->Moved) {
        if (moved.manhattanLength() < QApplication::startDragDistance())
            return true;
        FPan->Moved = true;
        FFrame->SaveZoomOrigin();
    }
    // The data follow the pointer: a pixel of drag moves the range by a pixel's worth of the range at the
    // press, whatever redraws came between.
    const QRect plot = FChart->axisRect()->rect();
    if (FPan->Values) {
        const std::vector<QCPAxis*> axes = ValueAxes();
        for (size_t a = 0; a < axes.size() && a < FPan->ValueRanges.size(); ++a) {
            const QCPRange& from = FPan->ValueRanges[a];
            axes[a]->setRange(from + moved.y() * from.size() / std::max(plot.height(), 1));
        }
    } else {
        FChart->xAxis->setRange(FPan->Time - moved.x() * FPan->Time.size() / std::max(plot.width(), 1));
    }
    FChart->replot(QCustomPlot::rpQueuedReplot);
    return true;
}

bool TChartNavigation::MouseRelease(QMouseEvent* event) {
    if (event->button() != Qt::RightButton)
        return false;
    const bool click = FPan && !FPan->Moved;
    FPan.reset();
    if (click)
        ShowContextMenu(event->pos());
    return true;
}

void TChartNavigation::ShowContextMenu(const QPoint& at) {
    emit ContextMenuAt(at);
    AUndoZoom->setEnabled(FFrame->ZoomToUndo());
    auto* menu = new QMenu(FChart);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addActions(FChart->actions());
    menu->popup(FChart->mapToGlobal(at));
}

bool TChartNavigation::KeyPress(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    for (const TKeyButton& k : KeyButtons) {
        if (k.Key != event->key() || (modifiers == Qt::ControlModifier) != k.Control ||
            (modifiers & ~Qt::ControlModifier))
            continue;
        // Through the button, so that a button disabled during a load keeps its key from acting too.
        if (QToolButton* button = FFrame->Button(QString::fromUtf8(k.Button)))
            button->click();
        return true;
    }
    return false;
}
