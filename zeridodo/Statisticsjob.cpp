#include "Statisticsjob.h"

#include "Channel.h"
#include "Statistics.h"
#include "Tablesource.h"

#include <system_error>

namespace {

struct TJobCancelled {};

} // namespace

TStatisticsJob::TStatisticsJob(std::shared_ptr<const TChannel> channel,
                               std::shared_ptr<const TChannelData> data, double from, double to,
                               bool segments, TNotify notify)
    : FChannel(std::move(channel)), FData(std::move(data)), FFrom(from), FTo(to), FWantSegments(segments),
      FNotify(std::move(notify)) {
    try {
        FThread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
        Run(); // no thread to be had: the figures computed here, their word handed on all the same
    }
}

TStatisticsJob::~TStatisticsJob() {
    Cancel();
    if (FThread.joinable())
        FThread.join();
}

void TStatisticsJob::Run() {
    try {
        if (!FData && FWantSegments) {
            Scan();
        } else {
            if (!FData)
                Read();
            if (FCancelled)
                throw TJobCancelled();
            Compute();
        }
    } catch (const TJobCancelled&) {
        FCancelled = true;
    } catch (const std::exception& error) {
        FError = error.what();
    } catch (...) {
        FError = "unknown error";
    }
    if (FNotify.finished)
        FNotify.finished();
}

// Hands on the progress, and ends the read or the pass when cancelled: what this raises ends it and is
// raised on.
void TStatisticsJob::CheckCancelled(int64_t done, int64_t total) const {
    if (FCancelled)
        throw TJobCancelled();
    if (FNotify.progress)
        FNotify.progress(done, total);
}

// The range's and the segments' figures in one pass over the rows, summed by the threads that read them;
// the pass reports its progress on this thread, every part of rows it reads.
void TStatisticsJob::Scan() {
    TRangeAndSegments stats = TStatistics::RangeAndSegments(
        *FChannel, FFrom, FTo, [this](int64_t done, int64_t total) { CheckCancelled(done, total); });
    FRange = std::make_unique<TRangeStats>(std::move(stats.range));
    FSegments = std::make_unique<std::vector<TRangeStats>>(std::move(stats.segments));
}

// The channel's rows as TChannel::Data reads them, handed on a slab at a time while the library's
// threads read on: each slab reports the progress and is the point where a cancel ends the read.
void TStatisticsJob::Read() {
    const TChannel& channel = *FChannel;
    FData = std::make_shared<const TChannelData>(TTableSource::Read(
        channel.DataPath(), channel.BaseName(), channel.Sensor().unit, {},
        [this](const TChannelData& data, int64_t rows) { CheckCancelled(rows, data.rowCount); }));
}

// The range's statistics on this thread while the segments' (themselves side by side in the library) are
// computed on another: each is the library's own pass, so the figures are those of `arx stats`.
void TStatisticsJob::Compute() {
    std::exception_ptr segmentsError;
    auto segments = [&] {
        try {
            FSegments = std::make_unique<std::vector<TRangeStats>>(TStatistics::Segments(*FChannel, *FData));
        } catch (...) {
            segmentsError = std::current_exception();
        }
    };
    std::thread beside;
    if (FWantSegments) {
        try {
            beside = std::thread(segments);
        } catch (const std::system_error&) {
            segments(); // no thread to spare: one after the other
        }
    }
    try {
        FRange = std::make_unique<TRangeStats>(TStatistics::Range(*FChannel, *FData, FFrom, FTo));
    } catch (...) {
        if (beside.joinable())
            beside.join();
        throw;
    }
    if (beside.joinable())
        beside.join();
    if (segmentsError)
        std::rethrow_exception(segmentsError);
}
