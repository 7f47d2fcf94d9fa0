// The channel recorder and its disk writer from inside the library: trace lines, a writer that does not
// end within the stop's wait, queued elements of odd lengths.
#include "Dsaver.h"
#include "Dschannel.h"
#include "Longqueue.h"

#include "Recordinghost.h"
#include "Scratchfolder.h"
#include "Tracecapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace recording;

namespace {

const std::vector<std::string> StopLines = {
    "TDSChannel::StopZapis: Вход",
    "TDSChannel::StopZapis: DeferredCompletion",
    "TDSChannel::StopZapis: Ожидание завершения потока ZapisNaDisk",
    "TDSChannel::StopZapis: Поток ZapisNaDisk успешно завершился",
    "TDSChannel::StopZapis: Выход",
};
const std::vector<std::string> WriterLines = {
    "TZapisNaDisk::ZapisNaDisk: Начало потока",
    "TZapisNaDisk::ZapisNaDisk: Событие - закончить работу",
    "TZapisNaDisk::ZapisNaDisk: Конец потока",
};

class ChannelInternals : public ::testing::Test {
protected:
    void SetUp() override { SetLocaleVariable("C"); }
    TScratchFolder root_;
    TDescriptor descriptor_{0x00, 0x00, 0x00, false};
};

TEST_F(ChannelInternals, TraceLinesFollowTheSwitch) {
    for (bool trace : {true, false}) {
        TTraceCapture capture;
        {
            TDSaver saver("", root_.Path().c_str(), "1000", true, trace);
            saver.CreateChannel(1, descriptor_.bytes, 1, 1, 1, 1, 1, 1);
            saver.StartZapis(1);
            saver.SaveToFile(1, TSample(0).bytes);
            saver.StopZapis(2);
        }
        EXPECT_EQ(capture.LinesOf("TDSChannel::"), trace ? StopLines : std::vector<std::string>{});
        EXPECT_EQ(capture.LinesOf("TZapisNaDisk::"), trace ? WriterLines : std::vector<std::string>{});
    }
}

TEST_F(ChannelInternals, AWriterStillRunningAfterTheWaitKeepsItsQueueAndTable) {
    // The disk writer is held up, as a slow disk would, until the stop has given up its wait for it.
    std::mutex gateLock;
    std::condition_variable gate;
    bool heldUp = false, stopGaveUp = false;
    TTraceCapture capture([&](const std::string& line) {
        std::unique_lock guard(gateLock);
        if (line.find("не завершился за 1000") != std::string::npos) {
            stopGaveUp = true;
            gate.notify_all();
        } else if (line.find("Начало потока") != std::string::npos && !heldUp) {
            heldUp = true;
            gate.wait_for(guard, std::chrono::seconds(60), [&] { return stopGaveUp; });
        }
    });
    TDSaver saver("", root_.Path().c_str(), "1000", true, true);
    saver.CreateChannel(1, descriptor_.bytes, 1, 1, 1, 1, 1, 1);
    saver.StartZapis(1);
    for (int i = 0; i < 5000; ++i)
        saver.SaveToFile(1, TSample(i).bytes);
    const auto before = std::chrono::steady_clock::now();
    saver.StopZapis(2);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(1000));

    const std::vector<std::string> lines = capture.LinesOf("TDSChannel::");
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "TDSChannel::StopZapis: Поток ZapisNaDisk не завершился за 1000"),
              lines.end());
    EXPECT_EQ(std::find(lines.begin(), lines.end(), StopLines[3]), lines.end());
    // Every sample reached the table, and the event list was written after the writer ended.
    const std::string folder = ExperimentFolder(root_.Path(), 0);
    TTextTableReader table(DataTablePath(folder, 1));
    ASSERT_EQ(table.RowCount(), 5000);
    EXPECT_EQ(table.Field(4999, 0), "4999.0000");
    EXPECT_EQ(EventList(folder, 1), (std::vector<std::string>{"1-Start (0.0000)", "2-End (4999.0000)"}));
}

TEST_F(ChannelInternals, ElementsOfOddLengthsGiveOneRowPerWholeSample) {
    TDSaver saver("", root_.Path().c_str(), "1000", true, false);
    saver.StartZapis(1); // the experiment folder, without channels of the saver's own
    TDSChannel channel(saver, 1, descriptor_.bytes, 1, 1, 1, 1, 1, 1);
    ASSERT_EQ(channel.StartZapis(1), 0);
    EXPECT_EQ(channel.StartZapis(1), 1);
    unsigned char hundred[100] = {};
    std::memcpy(hundred, TSample(0.5, 7).bytes, 57);
    channel.Queue().AddWithoutBlocking(hundred, sizeof hundred); // one sample and 43 bytes to ignore
    channel.Queue().AddWithoutBlocking(hundred, 0);              // no sample at all
    channel.AddSample(TSample(0.75, 8).bytes);
    channel.StopZapis(2);
    const std::string folder = saver.ExperimentFolder();
    EXPECT_EQ(Column(folder, 1, "Time"), (std::vector<std::string>{"0.5000", "0.7500"}));
    EXPECT_EQ(Column(folder, 1, "BaseValue"), (std::vector<std::string>{"7", "8"}));
    EXPECT_EQ(Column(folder, 1, "Event"), (std::vector<std::string>{"", "2-End"}));
}

TEST_F(ChannelInternals, ABlockOfSeventyOneSamplesIsHandedOverWithTheSeventySecond) {
    TDSaver saver("", root_.Path().c_str(), "1000", true, false);
    saver.StartZapis(1);
    TDSChannel channel(saver, 1, descriptor_.bytes, 1, 1, 1, 1, 1, 1);
    channel.StartZapis(1);
    for (int i = 0; i < 72; ++i)
        channel.AddSample(TSample(i).bytes);
    // The first 71 become one element of 4047 bytes; the 72nd waits in the pending block for the stop.
    // Polled until the writer has written them; the ceiling only catches a hang.
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!std::filesystem::exists(DataTablePath(saver.ExperimentFolder(), 1)) &&
           std::chrono::steady_clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    int64_t rows = 0;
    while (rows < 71 && std::chrono::steady_clock::now() < give) {
        rows = TTextTableReader(DataTablePath(saver.ExperimentFolder(), 1)).RowCount();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(rows, 71);
    channel.StopZapis(2);
    EXPECT_EQ(TTextTableReader(DataTablePath(saver.ExperimentFolder(), 1)).RowCount(), 72);
}

} // namespace
