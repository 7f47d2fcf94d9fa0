/*
 * Computes reference figures directly with the analysis library and formats them as text cells for
 * the viewer's tests to compare. ArxStats opens experiment 1, takes the range statistics and then
 * the segments, and passes each quantity through QuantityCells.
 */
#include "Arxexpected.h"

#include "Experiment.h"
#include "Statistics.h"

#include <cmath>

namespace {

QString Number(double value) {
    return QString::asprintf("%.6g", value);
}

QString Seconds(double value) {
    // A time that is not finite becomes an empty cell.
    return std::isfinite(value) ? QString::asprintf("%.4f", value) : QString();
}

// With times set, the time of each extreme follows its value, giving eight cells instead of six.
QStringList QuantityCells(const TQuantityStats& q, bool times) {
    QStringList cells = {QString::fromStdString(q.unit), Number(q.min)};
    if (times)
        cells << Seconds(q.minTime);
    cells << Number(q.max);
    if (times)
        cells << Seconds(q.maxTime);
    return cells << Number(q.mean) << Number(q.rms) << Number(q.std);
}

} // namespace

TArxFigures ArxStats(const std::string& root, int slot, double from, double to) {
    const auto experiment = TExperiment::Open(root, 1);
    const TChannel& channel = *experiment->Channel(slot);
    const TChannelData& data = channel.Data();
    TArxFigures figures;
    const TRangeStats range = TStatistics::Range(channel, data, from, to);
    figures.rows = range.rows;
    for (const TQuantityStats& q : range.quantities)
        figures.quantities.push_back(QuantityCells(q, true));
    for (const TRangeStats& s : TStatistics::Segments(channel, data)) {
        const QStringList common = {QString::fromStdString(s.label), Seconds(s.from), Seconds(s.to),
                                    QString::number(s.rows), Seconds(s.duration)};
        // A paused segment gives one line of five fields; any other gives one line per quantity.
        if (s.paused)
            figures.segments << common.join(u'|');
        for (const TQuantityStats& q : s.paused ? std::vector<TQuantityStats>{} : s.quantities)
            figures.segments << (common + QuantityCells(q, false)).join(u'|');
    }
    return figures;
}
