// The statistics panel of a channel window: the statistics of one range (between the cursors, or the
// visible one) above, a table of the statistics per segment between events below, both as the analysis
// library computes them, with the figures written as `arx stats` writes them. The panel only shows; the
// window's tools fill it.
#pragma once

#include <QHash>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <vector>

class QLabel;
class QProgressBar;
class TChannelAnalysis;
struct TRangeStats;
class QTableWidget;
class QToolButton;

class TStatisticsPanel : public QWidget {
    Q_OBJECT
public:
    explicit TStatisticsPanel(QWidget* parent = nullptr);

    // The titles to show for the analysis's quantity names ("torque", "speed", ...); a name without one
    // is shown as it is.
    void SetQuantityTitles(const QHash<QString, QString>& titles) { FTitles = titles; }
    // `cursors`: the range is the one between the cursors, not the visible one.
    void ShowRange(const TRangeStats& range, bool cursors);
    void ShowSegments(const std::vector<TRangeStats>& segments);
    // The same, computed from every row of the channel (its rows read).
    void ShowRange(const TChannelAnalysis& channel, double from, double to, bool cursors);
    void ShowSegments(const TChannelAnalysis& channel);

    // While the rows are read for the figures: the progress (done of total rows) and a cancel button in
    // place of the copy button; EndReading puts the copy button back.
    void ShowReading(int64_t done, int64_t total);
    void EndReading();
    bool Reading() const;

    // Both tables and the range's summary as tab-separated lines, as the panel shows them.
    QString ClipboardText() const;
    void CopyToClipboard() const;

    QLabel* Heading = nullptr;
    QLabel* Summary = nullptr;
    QTableWidget* RangeTable = nullptr;
    QTableWidget* SegmentTable = nullptr;
    QToolButton* CopyButton = nullptr;
    QProgressBar* Progress = nullptr;
    QToolButton* CancelButton = nullptr;

    // The figures as `arx stats` writes them: values with six significant digits, times in seconds with
    // four decimals.
    static QString Number(double value);
    static QString Seconds(double value);

private:
    QString Title(const std::string& name) const;
    void AddSegmentRows(const TRangeStats& segment);

    QHash<QString, QString> FTitles;
};
