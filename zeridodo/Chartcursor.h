// The chart's cursors and their read-out. The cursor is a vertical line at the time of the table's
// current row, which the channel window hands over with the row's values; a box in the plot's corner
// reads out its time and the value of each graph shown, with units. A second cursor, placed at the
// cursor (Insert) or at the pointer (the context menu), marks a range: the read-out then adds the time
// and the values of the cursor less those of the second cursor. Hovering shows a tracker on the loaded
// sample nearest the pointer, with its time and values beside it.
//
// All of it is drawn on the chart's top layer, buffered apart from the data: moving a cursor or the
// tracker redraws that layer alone, never the graphs.
#pragma once

#include <QPoint>
#include <QStringList>
#include <array>
#include <limits>
#include <optional>
#include <qcustomplot.h>
#include <utility>

class QAction;
class TFrameGrafik;

class TChartCursor : public QCPLayerable {
    Q_OBJECT
public:
    // A time with the values of the three graph slots; NaN where a graph has no value (a gap, or a slot
    // the channel does not use).
    struct TSample {
        double Time = 0;
        std::array<double, 3> Values{std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::quiet_NaN(),
                                     std::numeric_limits<double>::quiet_NaN()};
    };

    explicit TChartCursor(TFrameGrafik* frame);

    void SetCursor(const std::optional<TSample>& sample);
    const std::optional<TSample>& Cursor() const { return FCursor; }
    void SetSecond(const std::optional<TSample>& sample);
    const std::optional<TSample>& Second() const { return FSecond; }
    // The second cursor at the loaded sample nearest the pixel column `at` of the chart.
    void PlaceSecondAt(const QPoint& at);
    // The times of the two cursors, earlier first, while both are placed.
    std::optional<std::pair<double, double>> Range() const;

    // The loaded sample nearest a time, with every graph's value at that sample's time.
    std::optional<TSample> NearestSample(double time) const;
    // The tracker at the loaded sample nearest the pixel `at` of the chart; none outside the plot.
    void HoverAt(const QPoint& at);
    void EndHover();
    const std::optional<TSample>& Hover() const { return FHover; }

    // The context menu opens at this pixel of the chart: its entry for the second cursor acts there.
    void MenuAt(const QPoint& at);

    // The read-out's lines: the cursor's time and values, then the differences to the second cursor.
    QStringList ReadoutLines() const;
    // The tracker's lines: its time and values.
    QStringList HoverLines() const;

    // Second cursor at the cursor (Insert), at the pointer (context menu), removed (Delete).
    QAction* ASecondCursor = nullptr;
    QAction* ASecondCursorHere = nullptr;
    QAction* ARemoveSecondCursor = nullptr;

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;
    QRect clipRect() const override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList SampleLines(const TSample& sample) const;
    QStringList DeltaLines(const TSample& from, const TSample& to) const;
    std::vector<int> GraphsShown() const;
    void DrawLine(QCPPainter* painter, double time, Qt::PenStyle style) const;
    void DrawTracker(QCPPainter* painter) const;
    void Redraw();

    TFrameGrafik* FFrame;
    QWidget* FChartWidget = nullptr;
    std::optional<TSample> FCursor;
    std::optional<TSample> FSecond;
    std::optional<TSample> FHover;
    QPoint FHoverPixel;
    std::optional<QPoint> FMenuPixel; // where the context menu was opened
};
