// The chart's rubber band. Started with the time-zoom modifier held it zooms the time axis alone, and so
// it spans the plot's whole height, showing the columns it will keep. The kind of drag is chosen at its
// press, as the pan's is.
#pragma once

#include <qcustomplot.h>

class TZoomBand : public QCPSelectionRect {
    Q_OBJECT
public:
    explicit TZoomBand(QCustomPlot* chart) : QCPSelectionRect(chart) {}

    // The rectangle the band shows while dragged.
    QRect DrawnRect() const;
    // Whether the drag zooms the time axis alone.
    bool TimeOnly() const { return FTimeOnly; }

protected:
    void startSelection(QMouseEvent* event) override;
    void draw(QCPPainter* painter) override;

private:
    bool FTimeOnly = false;
};
