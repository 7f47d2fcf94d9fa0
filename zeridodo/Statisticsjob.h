// The statistics panel's figures computed off the interface thread: every row of the channel read by the
// analysis library (unless read already), then the range's statistics and, when asked for, the segments'
// side by side, as `arx stats` computes them. The job starts on a thread of its own when made (or, when
// the system gives none, runs there and then); its destructor cancels it and waits for the thread, so
// nothing it uses goes away under it.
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
    // `progress(done, total)`: rows read so far, called on the job's thread; `finished`: called on the
    // job's thread once the figures are in, the job cancelled or failed.
    struct TNotify {
        std::function<void(int64_t done, int64_t total)> progress;
        std::function<void()> finished;
    };

    // `data`: the channel's rows when read already (nullptr: read them first).
    TStatisticsJob(std::shared_ptr<const TChannel> channel, std::shared_ptr<const TChannelData> data,
                   double from, double to, bool segments, TNotify notify);
    ~TStatisticsJob();
    TStatisticsJob(const TStatisticsJob&) = delete;
    TStatisticsJob& operator=(const TStatisticsJob&) = delete;

    // Ends the read at its next handful of rows; the figures are not computed.
    void Cancel() { FCancelled = true; }

    // Once finished: the rows, and the figures unless cancelled or failed.
    bool Cancelled() const { return FCancelled; }
    const std::string& Error() const { return FError; }
    const std::shared_ptr<const TChannelData>& Data() const { return FData; }
    const TRangeStats& Range() const { return *FRange; }
    bool HasSegments() const { return FWantSegments; }
    const std::vector<TRangeStats>& Segments() const { return *FSegments; }

private:
    void Run();
    void Read();
    void Compute();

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
