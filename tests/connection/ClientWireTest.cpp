// The client connector against a raw server written here, byte for byte: the identifier exchange on both
// connections, requests and their replies, frame reassembly, frames that can never fit, and drops.
#include "Hosts.h"

#include <gmock/gmock.h>

#include <climits>
#include <optional>
#include <stdexcept>

using hosts::DropNotice;
using hosts::TClientHost;
using peer::Bytes;
using peer::Int32;
using peer::TRaw;

namespace {

constexpr unsigned char Disconnect = 51;

class ClientWireTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (client)
            CC_CloseConnector(client);
    }

    // Opens the client; the raw server answers the identifier exchange with `echo` (the client's own
    // identifier if not given) and accepts the data connection.
    void Open(std::optional<int32_t> echo = std::nullopt) {
        client = CC_CreateConnector("127.0.0.1", server.Port(), &TClientHost::Handler, &host, 0);
        ASSERT_NE(client, nullptr);
        std::thread serverSide([&] {
            request = server.AcceptRequest();
            ASSERT_TRUE(request.Valid());
            Bytes id = request.Read(4);
            ASSERT_EQ(id.size(), 4u);
            identity = peer::ToInt32(id);
            request.Write(echo ? Int32(*echo) : id);
        });
        EXPECT_EQ(CC_OpenConnector(client), 0);
        serverSide.join();
        data = server.AcceptData();
        ASSERT_TRUE(data.Valid());
        EXPECT_EQ(data.Read(4), Int32(identity)) << "the data connection opens with the same identifier";
    }

    // A request answered by the raw server with `reply` (written in one piece unless empty).
    int Request(unsigned char code, const Bytes& reply, Bytes& got) {
        unsigned char buffer[100];
        int length = -1;
        std::thread serverSide([&] {
            EXPECT_EQ(request.Read(1), Bytes{code});
            if (!reply.empty())
                request.Write(reply);
        });
        int result = CC_SendRequest(client, code, buffer, &length);
        serverSide.join();
        got.assign(buffer, buffer + std::max(length, 0));
        return result;
    }

    peer::TRawServer server;
    TClientHost host;
    CC_Connector* client = nullptr;
    TRaw request{nullptr};
    TRaw data{nullptr};
    int32_t identity = 0;
};

TEST_F(ClientWireTest, RequestBeforeOpenIsRefused) {
    client = CC_CreateConnector("127.0.0.1", server.Port(), &TClientHost::Handler, &host, 0);
    unsigned char reply[100];
    int length = -7;
    EXPECT_EQ(CC_SendRequest(client, 1, reply, &length), 1);
    EXPECT_EQ(length, -7) << "the reply length is set only with result 0";
    EXPECT_FALSE(server.AcceptRequest(200).Valid()) << "nothing was connected";
}

TEST_F(ClientWireTest, OpenFailsWithoutServer) {
    const int port = peer::FreePortPair();
    client = CC_CreateConnector("127.0.0.1", port, &TClientHost::Handler, &host, 0);
    EXPECT_EQ(CC_OpenConnector(client), 1);
}

TEST_F(ClientWireTest, ProceedsWhateverTheEchoIs) {
    Open(-1);
    Bytes got;
    EXPECT_EQ(Request(4, {1, 2, 3, 4, 5}, got), 0);
    EXPECT_EQ(got, (Bytes{1, 2, 3, 4, 5}));
}

TEST_F(ClientWireTest, TakesAtMost100BytesAndLeavesTheRestForTheNextReply) {
    Open();
    const Bytes reply = peer::Pattern(150, 0);
    Bytes got;
    ASSERT_EQ(Request(10, reply, got), 0);
    EXPECT_EQ(got, Bytes(reply.begin(), reply.begin() + 100));
    ASSERT_EQ(Request(11, {}, got), 0) << "the rest arrived already";
    EXPECT_EQ(got, Bytes(reply.begin() + 100, reply.end()));
}

TEST_F(ClientWireTest, EmptyReplyTimesOutAndDisconnectEndsWithEmptyReply) {
    Open();
    Bytes got;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Request(12, {}, got), 2);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2900));

    // The server closes the request connection on DISCONNECT: the wait ends with a reply of 0 bytes.
    std::thread serverSide([&] {
        EXPECT_EQ(request.Read(1), Bytes{Disconnect});
        request.Close();
    });
    unsigned char buffer[100];
    int length = -1;
    EXPECT_EQ(CC_SendRequest(client, Disconnect, buffer, &length), 0);
    EXPECT_EQ(length, 0);
    serverSide.join();
}

TEST_F(ClientWireTest, ReassemblesFramesHoweverTheyArrive) {
    Open();
    const Bytes a = peer::Pattern(40, 1), b = peer::Pattern(3, 2), empty, big = peer::Pattern(31996, 3);
    Bytes together = peer::Frame(a);
    for (const Bytes* next : {&b, &empty, &big}) {
        Bytes frame = peer::Frame(*next);
        together.insert(together.end(), frame.begin(), frame.end());
    }
    data.Write(together); // several frames in one write, the last one as large as the buffer allows
    const Bytes split = peer::Frame(peer::Pattern(500, 4));
    for (size_t at : {size_t{0}, size_t{2}, size_t{3}, size_t{250}}) {
        const size_t end = at == 250 ? split.size() : at + (at == 0 ? 2 : at == 2 ? 1 : 247);
        data.Write(Bytes(split.begin() + static_cast<long>(at), split.begin() + static_cast<long>(end)));
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    auto records = host.WaitFor(5);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].bytes, a);
    EXPECT_EQ(records[1].bytes, b);
    EXPECT_EQ(records[2].bytes, empty) << "a frame of length 0 is an empty record";
    EXPECT_EQ(records[3].bytes, big);
    EXPECT_EQ(records[4].bytes, peer::Pattern(500, 4)) << "one record for a frame that came in parts";
    EXPECT_NE(records[0].thread, std::this_thread::get_id());
}

TEST_F(ClientWireTest, FrameThatCanNeverFitDropsTheDataConnection) {
    // 32000 - 4 bytes is the largest payload the reassembly buffer takes.
    for (int32_t length : {-1, INT_MIN, 32000 - 3, INT_MAX}) {
        SCOPED_TRACE(length);
        host.records.clear();
        Open();
        const Bytes good = peer::Pattern(8, 1);
        Bytes bytes = peer::Frame(good);
        Bytes bad = Int32(length);
        bytes.insert(bytes.end(), bad.begin(), bad.end());
        bytes.resize(bytes.size() + 100, 0xee);
        data.Write(bytes);
        EXPECT_TRUE(data.ClosedByPeer()) << "the client drops the connection";
        auto records = host.WaitFor(2);
        ASSERT_EQ(records.size(), 2u);
        // The notice comes on the event thread, the record on the handler thread: either may be first.
        std::vector<Bytes> got{records[0].bytes, records[1].bytes};
        EXPECT_THAT(got, ::testing::UnorderedElementsAre(good, DropNotice))
            << "frames before the bad one are delivered; the host hears of the drop once";
        CC_CloseConnector(client);
        client = nullptr;
        EXPECT_EQ(host.Count(), 2u);
    }
}

TEST_F(ClientWireTest, ServerDroppingDataConnectionIsNoticedOnce) {
    Open();
    data.Close();
    auto records = host.WaitFor(1);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].bytes, DropNotice);
    EXPECT_NE(records[0].thread, std::this_thread::get_id());
    Bytes got;
    EXPECT_EQ(Request(3, {9}, got), 0) << "requests are still served";
    CC_CloseConnector(client);
    client = nullptr;
    EXPECT_EQ(host.Count(), 1u);
}

TEST_F(ClientWireTest, DataHandlerErrorStopsDeliveryButNotTheClose) {
    NX_POSIX_ONLY_HOST_ERRORS();
    host.inside = [](const Bytes& record) {
        if (record == Bytes{1})
            throw std::runtime_error("host failure");
    };
    Open();
    data.Write(peer::Frame({0}));
    data.Write(peer::Frame({1}));
    data.Write(peer::Frame({2}));
    ASSERT_EQ(host.WaitFor(1).size(), 1u);
    EXPECT_EQ(host.WaitFor(2, 500).size(), 1u) << "nothing after the error";
    CC_CloseConnector(client);
    client = nullptr;
    EXPECT_TRUE(request.ClosedByPeer());
}

TEST_F(ClientWireTest, CloseGoesOnWhenTheHandlerThreadIsBusyInTheHost) {
    // The handler holds the handler thread until the test lets it go (or a hang's ceiling passes).
    std::mutex gateLock;
    std::condition_variable gate;
    bool inHandler = false, released = false, handlerDone = false;
    host.inside = [&](const Bytes& record) {
        if (record == DropNotice)
            return;
        std::unique_lock guard(gateLock);
        inHandler = true;
        gate.notify_all();
        gate.wait_for(guard, std::chrono::milliseconds(peer::HangMs), [&] { return released; });
        handlerDone = true;
        gate.notify_all();
    };
    Open();
    data.Write(peer::Frame({7}));
    data.Write(peer::Frame({8})); // still queued at the close: never delivered
    ASSERT_TRUE(peer::WaitUntil(gateLock, gate, peer::HangMs, [&] { return inHandler; }));
    const auto start = std::chrono::steady_clock::now();
    CC_CloseConnector(client);
    client = nullptr;
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(900)) << "the close waits 1000 ms for the handler thread";
    EXPECT_LT(took, std::chrono::milliseconds(peer::HangMs / 3)) << "and then goes on";
    EXPECT_TRUE(data.ClosedByPeer());
    {
        std::lock_guard guard(gateLock);
        EXPECT_FALSE(handlerDone) << "the close did not wait for the host";
        released = true;
        gate.notify_all();
    }
    // The handler thread returns into a closed connector: it must only end, using nothing freed.
    EXPECT_TRUE(peer::WaitUntil(gateLock, gate, peer::HangMs, [&] { return handlerDone; }));
    EXPECT_EQ(host.WaitFor(1).size(), 1u);
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // time to leave through the closed connector
    EXPECT_EQ(host.Count(), 1u) << "the queued record is never delivered";
}

TEST_F(ClientWireTest, HostMayCloseFromInsideItsDataHandler) {
    // On a record the handler runs on the handler thread; on the drop notice, on the event thread.
    for (bool onNotice : {false, true}) {
        SCOPED_TRACE(onNotice ? "on the drop notice" : "on a record");
        host.records.clear();
        std::atomic<bool> closed{false};
        host.inside = [&](const Bytes& record) {
            if ((record == DropNotice) == onNotice && !closed.exchange(true))
                CC_CloseConnector(client);
        };
        Open();
        if (onNotice)
            data.Close();
        else
            data.Write(peer::Frame(peer::Pattern(4, 4)));
        ASSERT_EQ(host.WaitFor(1).size(), 1u);
        EXPECT_TRUE(request.ClosedByPeer()) << "the close went through";
        client = nullptr;
        host.inside = nullptr;
    }
}

TEST_F(ClientWireTest, CloseIsSilentAndClosesBothConnections) {
    Open();
    const Bytes record = peer::Pattern(4, 4);
    data.Write(peer::Frame(record));
    ASSERT_EQ(host.WaitFor(1).size(), 1u);
    CC_CloseConnector(client);
    client = nullptr;
    EXPECT_TRUE(request.ClosedByPeer());
    EXPECT_TRUE(data.ClosedByPeer());
    EXPECT_EQ(host.Count(), 1u) << "no notice when the client closes itself";
}

} // namespace
