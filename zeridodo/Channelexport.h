// What a channel window writes out: the rows of a time range as CSV (as `arx export` writes them), the
// chart as a PNG, PDF or SVG picture of a chosen size, and the chart on a printer. Each file is written
// whole or not at all: into a temporary file beside it, renamed over it at the end.
#pragma once

#include <QSize>
#include <QString>
#include <optional>

class QCustomPlot;
class QPrinter;
class QWidget;
class TChannelAnalysis;

class TChannelExport {
public:
    // The rows with from <= t <= to of every row of the channel, under a progress dialog; false when
    // cancelled or failed (a failure shown in a box owned by `parent`).
    static bool WriteCsv(TChannelAnalysis& channel, double from, double to, const QString& path,
                         QWidget* parent);
    // The chart at `size` pixels (a PDF and an SVG of the same size in points), the format by the file's
    // suffix: .png, .pdf or .svg. False and the file left as it was when it cannot be written.
    static bool SavePicture(QCustomPlot* chart, const QString& path, const QSize& size);
    // The chart on the printer's page, as large as the page takes it with the chart's proportions.
    static bool Print(QCustomPlot* chart, QPrinter& printer);
    // Asks for a picture size, starting from `initial`; nothing when the user cancels.
    static std::optional<QSize> AskSize(QWidget* parent, const QSize& initial);
};
