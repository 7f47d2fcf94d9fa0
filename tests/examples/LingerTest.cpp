// The simulator's end: it serves on while a slow client is still taking the stream, however long past
// --linger that takes, and gives up only on a client that has stopped reading, which it names.
#include "Recordedrun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <random>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

// A client of the simulator written here, as any client program may be: its data handler takes `delay`
// per frame, and while it is taking the stream it says so with a STATUS now and then (Liveprotocol.h).
class TPacedClient {
public:
    TPacedClient(TNexolinkApi& api, int port, std::chrono::milliseconds delay) : api_(api), delay_(delay) {
        connector_ = api_.CC_CreateConnector("127.0.0.1", port, &TPacedClient::OnData, this, 0);
    }
    ~TPacedClient() { Close(); }

    bool Open() {
        return connector_ != nullptr && api_.CC_OpenConnector(connector_) == 0 && Send(Live::Info);
    }
    bool Send(unsigned char request) {
        unsigned char reply[100];
        int length = 0;
        return api_.CC_SendRequest(connector_, request, reply, &length) == 0 && length > 0;
    }
    // Takes the stream to its end, with a STATUS every 200 ms while records arrive; false on a hang.
    bool TakeToTheEnd() {
        const auto give = Clock::now() + std::chrono::seconds(120);
        int64_t told = -1;
        while (Clock::now() < give) {
            {
                std::unique_lock lock(lock_);
                if (changed_.wait_for(lock, std::chrono::milliseconds(200),
                                      [this] { return ended_ || dropped_; }))
                    return ended_;
                if (received_ == told)
                    continue;
                told = received_;
            }
            Send(Live::Status);
        }
        return false;
    }
    void Close() {
        if (connector_ != nullptr) {
            Send(51);
            api_.CC_CloseConnector(connector_);
            connector_ = nullptr;
        }
    }
    bool Dropped() {
        std::lock_guard lock(lock_);
        return dropped_;
    }

private:
    static void NX_CALL OnData(void* self, const unsigned char* bytes, int length) {
        auto* client = static_cast<TPacedClient*>(self);
        std::this_thread::sleep_for(client->delay_);
        std::lock_guard lock(client->lock_);
        if (length == 3 && bytes[0] == 51) {
            client->dropped_ = true;
        }
        for (int at = 0; at + Live::RecordSize <= length; at += Live::RecordSize) {
            client->ended_ = client->ended_ || Live::Decode(bytes + at).slot == Live::EndSlot;
            ++client->received_;
        }
        client->changed_.notify_all();
    }

    TNexolinkApi& api_;
    std::chrono::milliseconds delay_;
    CC_Connector* connector_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    int64_t received_ = 0;
    bool ended_ = false;
    bool dropped_ = false;
};

TEST(SimulatorEnd, WaitsForASlowClientAndGivesUpOnOneThatStoppedReading) {
    TNexolinkApi api;
    if (!api.Load(TRecordedRun::LibraryPath()) || !api.HasSaver() || !api.HasServer() || !api.HasClient()) {
        GTEST_SKIP() << "Nexolink lacks the DS_, SC_ or CC_ exports";
    }
    TSimulator::TOptions options;
    options.archive =
        (std::filesystem::temp_directory_path() / ("nx-linger-" + std::to_string(std::random_device{}())))
            .string();
    // 4000 records at once: some 50 frames, which the slow client takes 100 ms each for.
    options.duration = 1;
    options.rate = 1000;
    options.speed = 0;
    options.port = 20015 + static_cast<int>(std::random_device{}() % 500) * 20; // between the run's ports
    options.waitClients = 2;
    options.linger = 2;
    options.library = TRecordedRun::LibraryPath();
    TSimulator simulator(options);
    std::mutex lock;
    std::vector<std::string> starts; // "client N receives from record 0", in the order of the STARTs
    simulator.onMessage = [&](const std::string& text) {
        std::lock_guard guard(lock);
        if (text.find("receives from record") != std::string::npos)
            starts.push_back(text.substr(0, text.find(" receives")));
    };
    TSimulator::TResult result;
    std::thread run([&] { result = simulator.Run(); });

    TPacedClient slow(api, options.port, std::chrono::milliseconds(100));
    TPacedClient stalled(api, options.port, std::chrono::milliseconds(0));
    const auto give = Clock::now() + std::chrono::seconds(30);
    while (!slow.Open() && Clock::now() < give)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ASSERT_TRUE(stalled.Open());
    ASSERT_TRUE(slow.Send(Live::Start));
    ASSERT_TRUE(stalled.Send(Live::Start)); // and never a request again

    const auto ended = Clock::now();
    EXPECT_TRUE(slow.TakeToTheEnd()) << "the slow client got the whole stream";
    EXPECT_GT(Clock::now() - ended, std::chrono::seconds(2)) << "which took longer than the linger";
    EXPECT_FALSE(slow.Dropped());
    slow.Close();
    run.join();
    EXPECT_TRUE(result.ok) << result.error;
    ASSERT_EQ(starts.size(), 2u);
    ASSERT_EQ(result.gaveUpOn.size(), 1u);
    EXPECT_EQ("client " + std::to_string(result.gaveUpOn[0]), starts[1]) << "the stalled one";
    std::error_code error;
    std::filesystem::remove_all(options.archive, error);
}

} // namespace
