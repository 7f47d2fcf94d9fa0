// The statistics panel's figures computed off the interface thread as `arx stats` computes them. The
// panel's first figures, the range's and the segments' of rows not read yet, come from one pass of the
// analysis library that sums them while it reads the rows and keeps none. A range on its own reads every
// row first (unless read) and computes it from them: the ranges that follow (a zoom, a pan, the cursors)
// come in runs, each then computed from the kept rows at once. The job starts on a thread of its own when
// made (or, when the system gives none, runs there and then); its destructor cancels it and waits for the
// thread, so nothing it uses goes away under it.
//
// Like the channel's analysis, the header names the analysis's types only.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TChannel;
struct TChannelData;
struct TRangeStats;

class TStatisticsJob {
public:
    // `progress(done, total)`: rows read (or passed over) so far, called on the job's thread; `finished`:
    // called on the job's thread once the figures are in, the job cancelled or failed.
    struct TNotify {
        std::function<void(int64_t done, int64_t total)> progress;
        std::function<void()> finished;
    };

    // `data`: the channel's rows when read already (nullptr: passed over for the range and the segments,
    // read first for the range alone).
    TStatisticsJob(std::shared_ptr<const TChannel> channel, std::shared_ptr<const TChannelData> data,
                   double from, double to, bool segments, TNotify notify);
    ~TStatisticsJob();
    TStatisticsJob(const TStatisticsJob&) = delete;
    TStatisticsJob& operator=(const TStatisticsJob&) = delete;

    // Ends the read or the pass at its next handful of rows; the figures are not computed.
    void Cancel() { FCancelled = true; }

    // Once finished: the rows when read (nullptr after a pass), and the figures unless cancelled or failed.
    bool Cancelled() const { return FCancelled; }
    const std::string& Error() const { return FError; }
    const std::shared_ptr<const TChannelData>& Data() const { return FData; }
    const TRangeStats& Range() const { return *FRange; }
    bool HasSegments() const { return FWantSegments; }
    const std::vector<TRangeStats>& Segments() const { return *FSegments; }

private:
    void Run();
    void Scan();
    void Read();
    void Compute();
    void CheckCancelled(int64_t done, int64_t total) const;

    std::shared_ptr<const TChannel> FChannel;
    std::shared_ptr<const TChannelData> FData;
    const double FFrom, FTo;
    const bool FWantSegments;
    TNotify FNotify;
    std::atomic<bool> FCancelled{false};
    std::string FError;
    std::unique_ptr<TRangeStats> FRange;
    std::unique_ptr<std::vector<TRangeStats>> FSegments;
    std::thread FThread;
};
