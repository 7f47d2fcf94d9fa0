/*
 * The modifier is read once, at the press, and FTimeOnly then decides the band's shape for the
 * whole drag.
 */
#include "Zoomband.h"

#include "Chartnavigation.h"

void TZoomBand::startSelection(QMouseEvent* event) {
    FTimeOnly = event->modifiers() & TChartNavigation::TimeZoomModifier;
    QCPSelectionRect::startSelection(event);
}

QRect TZoomBand::DrawnRect() const {
    // A drag up or to the left gives negative sizes until normalized.
    QRect rect = mRect.normalized();
    if (FTimeOnly) {
        const QRect plot = mParentPlot->axisRect()->rect();
        rect.setTop(plot.top());
        rect.setBottom(plot.bottom());
    }
    return rect;
}

void TZoomBand::draw(QCPPainter* painter) {
    if (!mActive)
        return;
    painter->setPen(mPen);
    painter->setBrush(mBrush);
    painter->drawRect(DrawnRect());
}
