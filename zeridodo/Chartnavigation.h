// The chart's mouse and keys beyond the rubber band: the wheel zooms the time axis about the pointer
// (with Ctrl the value axes), a right-drag pans the time axis (with Shift the value axes), a left-drag
// with Ctrl zooms the time axis alone, and the keys press the toolbar's buttons. A right click without a
// drag opens the chart's context menu, the actions of the chart widget.
//
// The rubber band, its zoom and its undo, belongs to the left button alone: a right-drag pans, as charts
// commonly do, and the undo that a right-drag to the left used to give stays in the context menu.
//
// Every change of the view here goes through the frame's zoom bookkeeping, as a rubber band zoom does:
// the rubber band dragged back (or the menu's undo) returns to the view before the first of them, and the
// speed and power axes are saved and restored with the bottom and left axes.
#pragma once

#include <QObject>
#include <QPoint>
#include <optional>
#include <qcustomplot.h>
#include <vector>

class QAction;
class TFrameGrafik;

class TChartNavigation : public QObject {
    Q_OBJECT
public:
    explicit TChartNavigation(TFrameGrafik* frame);

    // One notch of the wheel (15 degrees) shrinks the range to this share of its size, or widens it by
    // its inverse.
    static constexpr double WheelFactor = 0.8;
    // The modifier of a left-drag that zooms the time axis alone, and of the wheel for the value axes.
    static constexpr Qt::KeyboardModifier TimeZoomModifier = Qt::ControlModifier;

    // Zooms about the pixel `at` of the chart: notches > 0 zoom in. The time under the pointer (or the
    // values, one per axis) stays where it is.
    void WheelZoom(const QPointF& at, double notches, bool values);
    // Zooms the time axis alone to the columns of a dragged rectangle.
    void ZoomTimeToColumns(const QRect& rect);

    QAction* AUndoZoom = nullptr;

signals:
    // A right click at this pixel of the chart is about to open the context menu.
    void ContextMenuAt(const QPoint& at);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool MousePress(QMouseEvent* event);
    bool MouseMove(QMouseEvent* event);
    bool MouseRelease(QMouseEvent* event);
    bool KeyPress(QKeyEvent* event);
    void ShowContextMenu(const QPoint& at);
    std::vector<QCPAxis*> ValueAxes() const;

    TFrameGrafik* FFrame;
    QCustomPlot* FChart;
    // A right-drag from its press: where it started, which axes it moves and their ranges then.
    struct TPan {
        QPoint From;
        bool Values = false;
        bool Moved = false;
        QCPRange Time;
        std::vector<QCPRange> ValueRanges;
    };
    std::optional<TPan> FPan;
};
