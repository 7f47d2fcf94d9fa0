// A channel window's channel as the analysis library sees it: its events and, read on first use (by a
// statistics job of a range off the interface thread, or under a progress dialog that can cancel it), every
// row of its data table. The statistics and the CSV export of
// the window come from here, computed as `arx` computes them, from every row and not from the plotted points.
//
// The header names the analysis's types only: the viewer's own TChannelEvent and the analysis's cannot
// meet in one source file, so the files of the window include this and never the analysis's headers.
#pragma once

#include "Stroka.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TChannel;
class TStatisticsJob;
struct TChannelData;
struct TRangeStats;
struct TSensorSlot;

class TChannelAnalysis {
public:
    TChannelAnalysis(const QString& folder, const TSensorEntry& sensor, int slot, int rate);
    ~TChannelAnalysis();

    // Opens the channel (its event list) unless open; false, after a box owned by `parent`, when it cannot.
    bool OpenChannel(QWidget* parent);

    // True once the rows are read; Data then returns at once.
    bool HasData() const;
    // Every row, read now unless read already (progress and a box for a failure owned by `parent`);
    // nullptr when the read was cancelled or failed.
    const TChannelData* Data(QWidget* parent);
    // The statistics of the rows with from <= t <= to, and per segment between events; the rows must
    // have been read (Data).
    TRangeStats Range(double from, double to) const;
    std::vector<TRangeStats> Segments() const;
    // The analysis's name of the base value: "torque", "force", ...
    QString BaseName() const;

    // A job computing the statistics of the rows with from <= t <= to, and per segment when `segments`,
    // on a thread of its own: unless read, the rows are read first for a range alone, and passed over
    // without keeping them for the range with the segments. The channel must be open.
    std::unique_ptr<TStatisticsJob> StartStatistics(double from, double to, bool segments,
                                                    std::function<void(int64_t, int64_t)> progress,
                                                    std::function<void()> finished) const;
    // Keeps the rows a finished job has read.
    void Adopt(const TStatisticsJob& job);

    static TSensorSlot SensorSlot(const TSensorEntry& sensor, int slot);

private:
    QString FFolder;
    TSensorEntry FSensor;
    int FSlot = 0;
    int FRate = 0;
    // Shared, so that a read that turns the event loop, or a job, keeps its channel even if the window goes.
    std::shared_ptr<TChannel> FChannel;
    std::shared_ptr<const TChannelData> FData;
};
