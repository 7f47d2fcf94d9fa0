// The simulator's own requests, answered over a real client link while it waits, records and stops
// serving a client.
#include "Recordedrun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

namespace {

TEST(SimulatorRequests, AnswersInfoStatusStartStopAndUnknownCodes) {
    TNexolinkApi api;
    if (!api.Load(TRecordedRun::LibraryPath()) || !api.HasSaver() || !api.HasServer() || !api.HasClient()) {
        GTEST_SKIP() << "Nexolink lacks the DS_, SC_ or CC_ exports";
    }
    TSimulator::TOptions options;
    options.archive =
        (std::filesystem::temp_directory_path() / ("nx-requests-" + std::to_string(std::random_device{}())))
            .string();
    options.duration = 3;
    options.rate = 2000;
    options.averaging = 4;
    options.slots = {Live::Force, Live::NoSensor, Live::Torque, Live::NoSensor};
    options.port = 20005 + static_cast<int>(std::random_device{}() % 500) * 20; // between the run's ports
    options.waitClients = 1;
    options.linger = 0;
    options.library = TRecordedRun::LibraryPath();
    TSimulator simulator(options);
    TSimulator::TResult result;
    std::thread recording([&] { result = simulator.Run(); });

    TLiveClient::TOptions clientOptions;
    clientOptions.port = options.port;
    clientOptions.library = options.library;
    TLiveClient client(clientOptions);
    ASSERT_TRUE(client.Connect()) << client.Error();
    const auto info = client.Info();
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->rate, 2000);
    EXPECT_EQ(info->averaging, 4);
    EXPECT_EQ(info->recordSize, Live::RecordSize);
    EXPECT_EQ(info->slots, options.slots);
    EXPECT_EQ(info->state, Live::Waiting);

    unsigned char reply[100];
    int length = 0;
    ASSERT_TRUE(client.Request(99, reply, length));
    ASSERT_EQ(length, 1);
    EXPECT_EQ(reply[0], Live::Unknown);

    ASSERT_TRUE(client.Start());
    // STATUS until the recording has gone some way; a loaded machine may take a while to get there.
    const auto give = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    do {
        ASSERT_TRUE(client.Request(Live::Status, reply, length));
        ASSERT_EQ(length, Live::StatusSize);
    } while (Live::GetDouble(reply + 8) <= 0.1 && std::chrono::steady_clock::now() < give);
    const int32_t state = Live::GetInt(reply);
    EXPECT_TRUE(state == Live::Recording || state == Live::Paused || state == Live::Finished) << state;
    EXPECT_GT(Live::GetInt(reply + 4), 0) << "records sent";
    EXPECT_GT(Live::GetDouble(reply + 8), 0.1) << "sample time";

    ASSERT_TRUE(client.Request(Live::Stop, reply, length));
    ASSERT_EQ(length, 4);
    EXPECT_EQ(Live::GetInt(reply), 0) << "no client receives any more";
    // Every record sent from now on is past the STOP; frames sent before it may still be on the way.
    ASSERT_TRUE(client.Request(Live::Status, reply, length));
    ASSERT_EQ(length, Live::StatusSize);
    const int32_t sentAtStop = Live::GetInt(reply + 4);
    recording.join();
    // The simulator closed its server at the end, which dropped the link; nothing came after STOP.
    EXPECT_TRUE(client.WaitForEnd(30));
    const auto summary = client.Summary();
    EXPECT_FALSE(summary.endSequence.has_value());
    for (const auto& last : summary.last) {
        EXPECT_LT(last.sequence, sentAtStop);
    }
    EXPECT_TRUE(result.ok) << result.error;
    // 3 s at 500 rows per second, less the pause from 1.5 s to 1.8 s: recording goes on without clients.
    EXPECT_EQ(result.samplesPerChannel, static_cast<int64_t>(ExpectRecording(options).sampleOfRow.size()));
    EXPECT_NEAR(static_cast<double>(result.samplesPerChannel), 1350, 1);
    client.Disconnect();
    std::error_code error;
    std::filesystem::remove_all(options.archive, error);
}

} // namespace
