// The server connector against a raw client written here, byte for byte: the identifier exchange,
// requests and replies, DISCONNECT, data frames and packing, identifiers shared or unknown, and peers
// that send nothing, garbage, or vanish.
#include "Hosts.h"

#include <atomic>
#include <stdexcept>

using hosts::TServerHost;
using peer::Bytes;
using peer::Int32;
using peer::TRaw;

namespace {

constexpr unsigned char Connected = 50;
constexpr unsigned char Disconnect = 51;

class ServerWireTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = SC_CreateConnector(port, &TServerHost::Handler, &host, 0);
        ASSERT_EQ(SC_OpenConnector(server), 0);
    }
    void TearDown() override { SC_CloseConnector(server); }

    // A raw client through the identifier exchange on the request connection.
    TRaw Register(int32_t clientId) {
        TRaw client = TRaw::Connect(port);
        EXPECT_TRUE(client.Valid());
        client.Write(Int32(clientId));
        EXPECT_EQ(client.Read(4), Int32(clientId)) << "the echo is the identifier";
        return client;
    }
    TRaw OpenData(int32_t clientId) {
        TRaw data = TRaw::Connect(port + 10);
        EXPECT_TRUE(data.Valid());
        data.Write(Int32(clientId));
        return data;
    }
    // A registered client with its data connection bound and active. The data connection is bound only
    // once the server has accepted it: a probe record that comes through shows it is.
    std::pair<TRaw, TRaw> ActiveClient(int32_t clientId) {
        TRaw request = Register(clientId);
        host.WaitFor(Connected, 1);
        TRaw data = OpenData(clientId);
        SC_ClientStart(server, clientId);
        const Bytes probe{0x5a};
        EXPECT_EQ(SC_SendDataWithoutBlocking(server, probe.data(), 1), 0);
        EXPECT_EQ(data.Read(5), peer::Frame(probe)) << "the data connection is bound";
        return {std::move(request), std::move(data)};
    }

    int port = peer::FreePortPair();
    TServerHost host;
    SC_Connector* server = nullptr;
};

// A second connector on the same ports: its open fails with 1 and the first one serves on.
TEST_F(ServerWireTest, OpeningPortsThatAreTakenReturnsOne) {
    SC_Connector* second = SC_CreateConnector(port, &TServerHost::Handler, &host, 0);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(SC_OpenConnector(second), 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(SC_CloseConnector(second), 0);
    TRaw client = Register(7);
}

TEST_F(ServerWireTest, RegistersClientAndAnswersRequestsInOrder) {
    host.answer = [](int, unsigned char request) { return Bytes{request, 'o', 'k'}; };
    TRaw client = Register(0x1234abcd);

    auto connected = host.WaitFor(Connected, 1);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].clientId, 0x1234abcd);
    EXPECT_NE(connected[0].thread, std::this_thread::get_id());

    const unsigned char requests[] = {7, 0, 255, Connected};
    for (unsigned char request : requests) {
        client.Write({request});
        EXPECT_EQ(client.Read(3), (Bytes{request, 'o', 'k'}));
    }
    EXPECT_TRUE(client.Silent(200)) << "no byte beyond the reply";
    auto sevens = host.WaitFor(7, 1);
    ASSERT_EQ(sevens.size(), 1u);
    EXPECT_EQ(sevens[0].thread, connected[0].thread) << "requests run on the client's request thread";
}

TEST_F(ServerWireTest, WritesTheWholeReplyOfEachLength) {
    struct TCase {
        int set;      // what the handler sets as reply length
        int expected; // what goes on the wire
    };
    // 300 is the reply space; a length beyond it is cut there, a negative one sends nothing.
    const TCase cases[] = {{0, 0}, {1, 1}, {101, 101}, {300, 300}, {450, 300}, {-5, 0}};
    // Static: the handler also runs for the disconnect notice at the fixture's close, after this body.
    static std::atomic<int> claimed{0};
    host.answer = [](int, unsigned char) { return peer::Pattern(300, 3); };
    host.claimedLength = [] { return claimed.load(); };
    TRaw client = Register(1);
    for (const TCase& c : cases) {
        claimed = c.set;
        client.Write({9});
        EXPECT_EQ(client.Read(c.expected), peer::Pattern(static_cast<size_t>(c.expected), 3)) << c.set;
        EXPECT_TRUE(client.Silent(c.expected == 0 ? 700 : 100)) << c.set;
    }
}

TEST_F(ServerWireTest, DisconnectClosesRequestConnectionButKeepsRecordAndData) {
    auto [client, data] = ActiveClient(42);
    client.Write({Disconnect});
    EXPECT_TRUE(client.ClosedByPeer()) << "no reply, the request connection is closed";
    auto notices = host.WaitFor(Disconnect, 1);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].clientId, 42);
    EXPECT_EQ(host.Count(Disconnect), 1u) << "the request itself is not handed over";

    // The record stays, inactive; started again, its data connection still carries frames.
    EXPECT_EQ(SC_GetActiveClientCount(server), 0);
    EXPECT_EQ(SC_ClientStart(server, 42), 0);
    EXPECT_EQ(SC_GetActiveClientCount(server), 1);
    const Bytes record = peer::Pattern(10, 1);
    EXPECT_EQ(SC_SendDataWithoutBlocking(server, record.data(), 10), 0);
    EXPECT_EQ(data.Read(14), peer::Frame(record));
}

TEST_F(ServerWireTest, ClientThatClosesWithoutDisconnectEndsItsRequestSide) {
    TRaw client = Register(5);
    host.WaitFor(Connected, 1);
    client.Close();
    EXPECT_EQ(host.WaitFor(Disconnect, 1).size(), 1u);
}

TEST_F(ServerWireTest, ClientCloseOfAnIdleClientWithoutDataConnection) {
    TRaw client = Register(12);
    auto connected = host.WaitFor(Connected, 1);
    ASSERT_EQ(connected.size(), 1u);
    const auto start = std::chrono::steady_clock::now();
    SC_ClientClose(server, 12);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000))
        << "no 1000 ms wait for a data thread that was never there";
    auto ended = host.WaitFor(Disconnect, 1, 0);
    ASSERT_EQ(ended.size(), 1u) << "the notice came during the close";
    EXPECT_EQ(ended[0].thread, connected[0].thread) << "on the client's request thread";
    EXPECT_TRUE(client.ClosedByPeer());
}

TEST_F(ServerWireTest, RequestHandlerErrorEndsTheRequestSideWithItsNotice) {
    NX_POSIX_ONLY_HOST_ERRORS();
    host.inside = [](int, unsigned char request) {
        if (request == 13)
            throw std::runtime_error("host failure");
    };
    TRaw client = Register(6);
    host.WaitFor(Connected, 1);
    client.Write({13});
    EXPECT_TRUE(client.ClosedByPeer());
    EXPECT_EQ(host.WaitFor(Disconnect, 1).size(), 1u);
}

TEST_F(ServerWireTest, ClientCloseGoesOnWhenTheRequestThreadIsBusyInTheHost) {
    // The handler holds the request thread until the test lets it go (or a hang's ceiling passes).
    std::mutex gateLock;
    std::condition_variable gate;
    bool inHandler = false, released = false, handlerDone = false;
    host.inside = [&](int, unsigned char request) {
        if (request != 20)
            return;
        std::unique_lock guard(gateLock);
        inHandler = true;
        gate.notify_all();
        gate.wait_for(guard, std::chrono::milliseconds(peer::HangMs), [&] { return released; });
        handlerDone = true;
        gate.notify_all();
    };
    auto [client, data] = ActiveClient(4);
    client.Write({20});
    ASSERT_TRUE(peer::WaitUntil(gateLock, gate, peer::HangMs, [&] { return inHandler; }));
    const auto start = std::chrono::steady_clock::now();
    SC_ClientClose(server, 4);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(450)) << "the close waits 500 ms for the request thread";
    EXPECT_LT(took, std::chrono::milliseconds(peer::HangMs / 3)) << "and then goes on";
    EXPECT_EQ(SC_GetActiveClientCount(server), 0);
    EXPECT_TRUE(client.ClosedByPeer()) << "its connections are closed all the same";
    EXPECT_TRUE(data.ClosedByPeer());
    {
        std::lock_guard guard(gateLock);
        EXPECT_FALSE(handlerDone) << "the close did not wait for the host";
        released = true;
        gate.notify_all();
    }
    // The thread leaves the host's code later and ends on its own; the connector's close waits for it.
    EXPECT_TRUE(peer::WaitUntil(gateLock, gate, peer::HangMs, [&] { return handlerDone; }));
}

TEST_F(ServerWireTest, FramesCarryLengthAndPayload) {
    auto [client, data] = ActiveClient(3);
    const Bytes empty;
    const Bytes one = peer::Pattern(1, 9);
    const Bytes large = peer::Pattern(9000, 4);
    for (const Bytes* record : {&empty, &one, &large})
        ASSERT_EQ(SC_SendDataWithoutBlocking(server, record->data(), static_cast<int>(record->size())), 0);
    EXPECT_EQ(data.Read(4), Int32(0)) << "a frame of length 0 is its length field alone";
    EXPECT_EQ(data.Read(5), peer::Frame(one));
    EXPECT_EQ(data.Read(9004), peer::Frame(large));
}

TEST_F(ServerWireTest, PacksFortyByteRecordsIntoBlocksOf102) {
    auto [client, data] = ActiveClient(3);
    Bytes expected;
    for (int i = 0; i < 102; ++i) {
        const Bytes record = peer::Pattern(40, static_cast<unsigned char>(i));
        expected.insert(expected.end(), record.begin(), record.end());
        ASSERT_EQ(SC_SendDataWithBlocking(server, record.data(), 40), 0);
    }
    EXPECT_TRUE(data.Silent(300)) << "a partly filled block is never sent";

    // A direct record overtakes the packed ones still waiting.
    const Bytes direct = peer::Pattern(40, 200);
    ASSERT_EQ(SC_SendDataWithoutBlocking(server, direct.data(), 40), 0);
    EXPECT_EQ(data.Read(44), peer::Frame(direct));

    const Bytes next = peer::Pattern(40, 102);
    ASSERT_EQ(SC_SendDataWithBlocking(server, next.data(), 40), 0);
    EXPECT_EQ(data.Read(4084), peer::Frame(expected)) << "the 103rd record sends the block of 102";
    EXPECT_TRUE(data.Silent(200)) << "and starts the next block";
}

// What one client must receive: its own greedy packing of the records sent while it is active, the direct
// records at once, and nothing of a partly filled block when it is stopped.
struct TPackingModel {
    Bytes unread; // frames handed over, not yet read by the test
    Bytes pending;
    bool active = false;

    void Packed(const Bytes& record) {
        if (!active)
            return;
        if (pending.size() + record.size() > 4092) {
            const Bytes frame = peer::Frame(pending);
            unread.insert(unread.end(), frame.begin(), frame.end());
            pending.clear();
        }
        pending.insert(pending.end(), record.begin(), record.end());
    }
    void Direct(const Bytes& record) {
        if (!active)
            return;
        const Bytes frame = peer::Frame(record);
        unread.insert(unread.end(), frame.begin(), frame.end());
    }
};

// Clients started and stopped at different points among packed records of mixed sizes (one longer than
// the capacity, which goes out behind a frame of length 0) and direct ones: each client's wire bytes are
// its own packing, although clients that pack alike share their blocks.
TEST_F(ServerWireTest, EachClientPacksFromItsOwnStartWhereverOthersAre) {
    constexpr int Count = 3;
    std::vector<std::pair<TRaw, TRaw>> clients;
    std::vector<TPackingModel> models(Count);
    for (int k = 0; k < Count; ++k) {
        clients.push_back(ActiveClient(20 + k));
        SC_ClientStop(server, 20 + k);
    }
    auto readAll = [&](int k) {
        const Bytes expected = std::move(models[k].unread);
        models[k].unread.clear();
        if (!expected.empty())
            ASSERT_EQ(clients[k].second.Read(static_cast<int>(expected.size())), expected) << "client " << k;
    };
    auto start = [&](int k) {
        SC_ClientStart(server, 20 + k);
        models[k].active = true;
    };
    auto stop = [&](int k) {
        readAll(k); // what was handed over arrives; only the partly filled block is dropped
        SC_ClientStop(server, 20 + k);
        models[k].active = false;
        models[k].pending.clear();
    };
    const int sizes[] = {40, 57, 1000, 40, 5000, 3, 0, 4092, 40};
    unsigned seed = 0;
    auto sendPacked = [&](int records) {
        for (int i = 0; i < records; ++i, ++seed) {
            const Bytes record =
                peer::Pattern(sizes[seed % std::size(sizes)], static_cast<unsigned char>(seed));
            ASSERT_EQ(SC_SendDataWithBlocking(server, record.data(), static_cast<int>(record.size())), 0);
            for (auto& model : models)
                model.Packed(record);
        }
    };
    auto sendDirect = [&] {
        const Bytes record = peer::Pattern(33, static_cast<unsigned char>(++seed));
        ASSERT_EQ(SC_SendDataWithoutBlocking(server, record.data(), 33), 0);
        for (auto& model : models)
            model.Direct(record);
    };
    start(0);
    sendPacked(7);
    start(1);
    sendPacked(20);
    sendDirect();
    start(2);
    sendPacked(31);
    stop(0);
    sendPacked(5);
    start(0);
    sendPacked(40);
    stop(1);
    sendDirect();
    sendPacked(25);
    start(1);
    sendPacked(60);
    for (int k = 0; k < Count; ++k) {
        readAll(k);
        EXPECT_TRUE(clients[k].second.Silent(200)) << "client " << k << " got more than its frames";
    }
}

TEST_F(ServerWireTest, NoActiveClientQueuesNothing) {
    TRaw client = Register(8);
    host.WaitFor(Connected, 1);
    TRaw data = OpenData(8);
    const Bytes record = peer::Pattern(40, 0);
    EXPECT_EQ(SC_SendDataWithoutBlocking(server, record.data(), 40), 0);
    EXPECT_EQ(SC_SendDataWithBlocking(server, record.data(), 40), 0);
    SC_ClientStart(server, 8);
    EXPECT_TRUE(data.Silent(300)) << "what was sent before the start is not delivered";
}

TEST_F(ServerWireTest, DataConnectionBindsToFirstClientOfTheIdentifier) {
    TRaw first = Register(77);
    TRaw second = Register(77);
    EXPECT_EQ(host.WaitFor(Connected, 2).size(), 2u);
    EXPECT_EQ(SC_ClientStart(server, 77), 0);
    EXPECT_EQ(SC_GetActiveClientCount(server), 1) << "only the first record is started";

    TRaw data = OpenData(77); // opened by the second client, it binds to the first record
    const Bytes record = peer::Pattern(12, 5);
    ASSERT_EQ(SC_SendDataWithoutBlocking(server, record.data(), 12), 0);
    EXPECT_EQ(data.Read(16), peer::Frame(record));
}

TEST_F(ServerWireTest, DataConnectionOfUnknownClientStaysOpenAndIdle) {
    auto [client, data] = ActiveClient(1);
    TRaw stranger = OpenData(999);
    const Bytes record = peer::Pattern(20, 0);
    ASSERT_EQ(SC_SendDataWithoutBlocking(server, record.data(), 20), 0);
    EXPECT_EQ(data.Read(24), peer::Frame(record));
    EXPECT_TRUE(stranger.Silent(300));
    EXPECT_FALSE(stranger.ClosedByPeer(100));
}

TEST_F(ServerWireTest, SurvivesGarbageAndPeersThatVanish) {
    host.answer = [](int, unsigned char request) { return Bytes{request}; };
    {
        // Half an identifier, then gone: registered under 0, and its request side ends at once.
        TRaw vanishing = TRaw::Connect(port);
        vanishing.Write({1, 2});
    }
    EXPECT_EQ(host.WaitFor(Connected, 1).at(0).clientId, 0);
    EXPECT_EQ(host.WaitFor(Disconnect, 1).size(), 1u);

    // A data connection that sends garbage far beyond its identifier, and one that vanishes.
    TRaw noisy = TRaw::Connect(port + 10);
    noisy.Write(peer::Pattern(100000, 1));
    { TRaw gone = TRaw::Connect(port + 10); }

    // A client whose requests are garbage is answered byte by byte; its data connection dies mid-frame.
    auto [client, data] = ActiveClient(9);
    const Bytes garbage = peer::Pattern(64, 77);
    client.Write(garbage);
    EXPECT_EQ(client.Read(64), garbage);
    data.Close();
    const Bytes big = peer::Pattern(30000, 0);
    for (int i = 0; i < 200; ++i)
        SC_SendDataWithoutBlocking(server, big.data(), static_cast<int>(big.size()));

    // The server goes on serving others.
    auto [other, otherData] = ActiveClient(10);
    other.Write({33});
    EXPECT_EQ(other.Read(1), Bytes{33});
}

TEST_F(ServerWireTest, SilentClientIsRegisteredAfterTheIdentifierTimeout) {
    const auto start = std::chrono::steady_clock::now();
    TRaw silent = TRaw::Connect(port);
    // The accept waits 6 s for the identifier, holding the connector; then the client counts under 0.
    auto connected = host.WaitFor(Connected, 1, 6000 + peer::HangMs);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(5800));
    EXPECT_EQ(connected[0].clientId, 0);
    EXPECT_EQ(silent.Read(4), Int32(0)) << "the echo of the identifier it is registered under";
    silent.Write({Disconnect});
    EXPECT_EQ(host.WaitFor(Disconnect, 1).size(), 1u);
}

} // namespace
