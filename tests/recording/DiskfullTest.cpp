// A disk that fills up while a channel records: a file size limit of the test's own process stands for it.
#include "Dsaver.h"

#include "Recordinghost.h"
#include "Scratchfolder.h"
#include "Tracecapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

using namespace recording;

namespace {

// Limits every file this process writes to `bytes` while it lives; writes beyond fail with EFBIG.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~TFileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

TEST(DiskFull, TheWriterReportsStopsAndLeavesWhatItWroteReadable) {
    SetLocaleVariable("C");
    TScratchFolder root;
    TTraceCapture capture;
    const int samples = 20000; // 44 bytes a row: far beyond the limit
    {
        TFileSizeLimit limit(100 * 1024);
        TDSaver saver("", root.Path().c_str(), "1000", true, false);
        TDescriptor descriptor(0x00, 0x00, 0x00, false);
        saver.CreateChannel(1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
        saver.StartZapis(1);
        for (int i = 0; i < samples; ++i)
            saver.SaveToFile(1, TSample(i).bytes);
        saver.StopZapis(2);
    }
    const std::vector<std::string> told = capture.LinesOf("Thread name: ZapisNaDisk");
    EXPECT_EQ(told, std::vector<std::string>{"Thread name: ZapisNaDisk: Program Interrupt"});

    // The stop still wrote the event list and the contents row.
    const std::string folder = ExperimentFolder(root.Path(), 0);
    EXPECT_EQ(EventList(folder, 1), (std::vector<std::string>{"1-Start (0.0000)", "2-End (19999.0000)"}));
    // Every row written before the disk filled up reads back, in order from the first sample.
    TTextTableReader table(DataTablePath(folder, 1));
    EXPECT_GT(table.RowCount(), 1000);
    EXPECT_LT(table.RowCount(), samples);
    for (int64_t row = 0; row < table.RowCount(); ++row)
        ASSERT_EQ(table.Field(row, 0), std::to_string(row) + ".0000");
}

} // namespace
