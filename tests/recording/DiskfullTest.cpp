// A disk that fills up while a channel records: a file size limit of the test's own process stands for it.
#include "Dsaver.h"

#include "Recordinghost.h"
#include "Scratchfolder.h"
#include "Tracecapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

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

// A file system of its own, small enough to fill: a tmpfs mounted on a scratch folder (as root).
class TSmallDisk {
public:
    explicit TSmallDisk(const char* size) {
        char folder[] = "/tmp/nx-small-disk-XXXXXX";
        if (mkdtemp(folder) == nullptr)
            return;
        path_ = folder;
        const std::string options = std::string("size=") + size;
        if (mount("tmpfs", folder, "tmpfs", 0, options.c_str()) == 0)
            mounted_ = true;
        else
            problem_ = std::strerror(errno);
    }
    ~TSmallDisk() {
        if (mounted_)
            umount(path_.c_str());
        if (!path_.empty())
            rmdir(path_.c_str());
    }
    bool Mounted() const { return mounted_; }
    const std::string& Problem() const { return problem_; }
    const std::string& Path() const { return path_; }
    // Fills what is left with one file, until the file system refuses another byte.
    void Fill() const {
        std::FILE* file = std::fopen((path_ + "/fill").c_str(), "wb");
        static const char block[4096] = {};
        std::setvbuf(file, nullptr, _IONBF, 0);
        while (std::fwrite(block, 1, sizeof block, file) == sizeof block) {
        }
        while (std::fwrite(block, 1, 1, file) == 1) {
        }
        std::fclose(file);
    }

private:
    std::string path_;
    std::string problem_;
    bool mounted_ = false;
};

// What a full disk must never leave: a table that does not read, a row naming a missing folder or a
// channel without its event list, a temporary file.
void ExpectAConsistentArchive(const std::string& root, int minimumRows, const char* what) {
    TDbfReader contents(ContentsPath(root)); // raises if it does not read whole
    EXPECT_GE(contents.RecordCount(), minimumRows) << what;
    for (int row = 0; row < contents.RecordCount(); ++row) {
        const std::string folder = ExperimentFolder(root, row);
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << what << ": " << folder;
        EXPECT_TRUE(std::filesystem::exists(TArchiveNames::Join(folder, TArchiveNames::EventListFile(1))))
            << what << ": " << folder;
    }
    for (const auto& entry : std::filesystem::directory_iterator(root))
        EXPECT_NE(entry.path().extension(), ".tmp") << what << ": " << entry.path();
}

TEST(DiskFull, AFullFileSystemAtStartMidRecordingAndAtTheStop) {
    SetLocaleVariable("C");
    enum TWhen { AtStart, MidRecording, AtStop };
    const struct {
        const char* what;
        TWhen when;
        int samples;
    } cases[] = {
        {"full at the start", AtStart, 100},
        {"full while recording", MidRecording, 40000}, // 44 bytes a row: four times the disk
        {"full at the stop", AtStop, 100},
    };
    for (const auto& c : cases) {
        TSmallDisk disk("400k");
        if (!disk.Mounted())
            GTEST_SKIP() << "cannot mount a small tmpfs on " << disk.Path() << " (" << disk.Problem()
                         << "; needs root): the full file system is not tested";
        const std::string root = disk.Path();
        TTraceCapture capture;
        TDSaver saver("", root.c_str(), "1000", true, true);
        TDescriptor descriptor(0x00, 0x00, 0x00, false);
        saver.CreateChannel(1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
        // One experiment recorded while there was room.
        saver.StartZapis(1);
        saver.SaveToFile(1, TSample(0).bytes);
        saver.StopZapis(2);
        if (c.when == AtStart)
            disk.Fill();
        saver.StartZapis(1);
        for (int i = 0; i < c.samples; ++i)
            saver.SaveToFile(1, TSample(i).bytes);
        if (c.when == AtStop)
            disk.Fill();
        saver.StopZapis(2);
        ExpectAConsistentArchive(root, 1, c.what);
        EXPECT_LE(capture.LinesOf("Thread name: ZapisNaDisk").size(), 1u) << c.what;
        const std::vector<std::string> stops = capture.LinesOf("TDSaver::StopZapis");
        EXPECT_FALSE(stops.empty()) << c.what << ": the stop told nothing";
        // Room again: the next experiment is listed as before.
        std::remove((root + "/fill").c_str());
        if (c.when == MidRecording)
            std::remove(DataTablePath(saver.ExperimentFolder(), 1).c_str());
        saver.StartZapis(1);
        saver.SaveToFile(1, TSample(0).bytes);
        saver.StopZapis(2);
        TDbfReader contents(ContentsPath(root));
        EXPECT_EQ(TArchiveNames::FromStored(
                      root, contents.AsText(contents.RecordCount() - 1, contents.RequireField("ImDirData"))),
                  saver.ExperimentFolder())
            << c.what;
    }
}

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

// With the trace sink on standard error (no capture), the failure's line is there once, not once as the
// message and once as its trace line.
TEST(DiskFull, TheFailureIsOneLineOnStandardError) {
    SetLocaleVariable("C");
    TScratchFolder root;
    std::string told;
    {
        TFileSizeLimit limit(100 * 1024);
        TDSaver saver("", root.Path().c_str(), "1000", true, false);
        TDescriptor descriptor(0x00, 0x00, 0x00, false);
        saver.CreateChannel(1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
        saver.StartZapis(1);
        ::testing::internal::CaptureStderr();
        for (int i = 0; i < 20000; ++i)
            saver.SaveToFile(1, TSample(i).bytes);
        saver.StopZapis(2);
        told = ::testing::internal::GetCapturedStderr();
    }
    size_t lines = 0;
    for (size_t at = told.find("Program Interrupt"); at != std::string::npos;
         at = told.find("Program Interrupt", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << told;
}

// Not a byte of any file can be written from the start: the channels never record, and no contents row
// names the empty folder; the stop says why.
TEST(DiskFull, AnExperimentThatWroteNothingIsNotListed) {
    SetLocaleVariable("C");
    TScratchFolder root;
    TTraceCapture capture; // standard error is a file too, which the limit would stop
    {
        TFileSizeLimit limit(0);
        TDSaver saver("", root.Path().c_str(), "1000", true, true);
        TDescriptor descriptor(0x00, 0x00, 0x00, false);
        saver.CreateChannel(1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
        saver.CreateChannel(2, descriptor.bytes, 1, 1, 1, 1, 1, 1);
        saver.StartZapis(1);
        saver.SaveToFile(1, TSample(0).bytes);
        saver.StopZapis(2);
    }
    const std::vector<std::string> told = capture.LinesOf("TDSaver::StopZapis");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("could be written; the experiment is not entered in the contents table"),
              std::string::npos)
        << told[0];
    EXPECT_FALSE(std::filesystem::exists(ContentsPath(root.Path())));
}

// Room for the experiment's files but not for a new contents table (an empty one needs 2374 bytes): no
// table appears, not even a short one, and the next stop with room creates it.
TEST(DiskFull, AContentsTableThatCannotBeWrittenWholeDoesNotAppear) {
    SetLocaleVariable("C");
    TScratchFolder root;
    TTraceCapture capture;
    TDSaver saver("", root.Path().c_str(), "1000", true, true);
    TDescriptor descriptor(0x00, 0x00, 0x00, false);
    saver.CreateChannel(1, descriptor.bytes, 1, 1, 1, 1, 1, 1);
    {
        TFileSizeLimit limit(2000);
        saver.StartZapis(1);
        for (int i = 0; i < 10; ++i)
            saver.SaveToFile(1, TSample(i).bytes);
        saver.StopZapis(2);
    }
    const std::vector<std::string> told = capture.LinesOf("TDSaver::StopZapis");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("the contents row is not written"), std::string::npos) << told[0];
    for (const auto& entry : std::filesystem::directory_iterator(root.Path()))
        EXPECT_TRUE(entry.is_directory()) << entry.path();
    saver.StartZapis(1);
    saver.SaveToFile(1, TSample(0).bytes);
    saver.StopZapis(2);
    EXPECT_EQ(TDbfReader(ContentsPath(root.Path())).RecordCount(), 1);
}

} // namespace
