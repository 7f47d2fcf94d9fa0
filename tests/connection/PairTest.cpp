// The server and the client connector together, through the exports only: notifications, the host's
// control of clients, counts, closing, and the main-thread dispatch.
#include "Hosts.h"

#include <atomic>

using hosts::DropNotice;
using hosts::TClientHost;
using hosts::TServerHost;
using peer::Bytes;

namespace {

// Each test starts a listening server in SetUp, and Connect adds clients over loopback that first
// ask for their own identifier. Notifications and data arrive on library threads and are kept in
// the host objects, so the tests wait for a number of records before comparing them. Data reaches
// a client after SC_ClientStart or SC_SynchronizeR has activated its identifier. The last three
// tests hand a method to the main thread, which must serve the dispatch or close the connector
// before the waiting thread can go on.
constexpr unsigned char Connected = 50;
// Used in both directions: a client may send 51 as a request, and the server's host is told 51
// when a client goes.
constexpr unsigned char Disconnect = 51;
constexpr unsigned char WhoAmI = 1; // the test server answers with the client's identifier

// The handler gets the address of `host` as its host data, so a TClient must not move once its
// connector exists.
struct TClient {
    TClientHost host;
    CC_Connector* connector = nullptr;
    int id = 0;

    // The body runs before the members are destroyed, so the connector is closed while `host`
    // still exists for its handler.
    ~TClient() { Close(); }
    // May be called repeatedly: the pointer is null after the first close, so the destructor can
    // follow an explicit close.
    void Close() {
        if (connector)
            CC_CloseConnector(connector);
        connector = nullptr;
    }
    // Returns the result of CC_SendRequest, 0 on success. On failure `reply` is emptied, not left
    // as it was, because both ends of the assigned range are then `buffer`.
    int Request(unsigned char code, Bytes* reply = nullptr) {
        unsigned char buffer[100];
        int length = 0;
        int result = CC_SendRequest(connector, code, buffer, &length);
        if (reply)
            reply->assign(buffer, buffer + (result == 0 ? length : 0));
        return result;
    }
    size_t Notices() {
        std::lock_guard guard(host.lock);
        return static_cast<size_t>(std::count_if(host.records.begin(), host.records.end(),
                                                 [](const auto& r) { return r.bytes == DropNotice; }));
    }
};

class PairTest : public ::testing::Test {
protected:
    // The answer is installed before the connector exists, so the first request already finds it.
    // WhoAmI yields four bytes, another code comes back as one: 9 gives {9}.
    void SetUp() override {
        serverHost.answer = [](int clientId, unsigned char request) {
            return request == WhoAmI ? peer::Int32(clientId) : Bytes{request};
        };
        server = SC_CreateConnector(port, &TServerHost::Handler, &serverHost, 0);
        SC_OpenConnector(server);
    }
    // Clients close first, while the server still runs. The server is null if a test closed it and
    // made no new one.
    void TearDown() override {
        clients.clear();
        if (server)
            SC_CloseConnector(server);
    }

    // A connected client that knows the identifier the server registered it under.
    TClient& Connect() {
        // Held by pointer so that the returned reference and the handler's host address survive
        // growth of the vector.
        auto& client = *clients.emplace_back(std::make_unique<TClient>());
        client.connector = CC_CreateConnector("127.0.0.1", port, &TClientHost::Handler, &client.host, 0);
        EXPECT_EQ(CC_OpenConnector(client.connector), 0);
        Bytes reply;
        EXPECT_EQ(client.Request(WhoAmI, &reply), 0);
        EXPECT_EQ(reply.size(), 4u);
        // ASSERT cannot be used in a function that returns a value, so the size is tested again
        // before decoding; a bad reply leaves the identifier 0.
        if (reply.size() == 4)
            client.id = peer::ToInt32(reply);
        return client;
    }
    // Sends a direct record and waits until each of `receivers` has it.
    void SendAndExpect(const Bytes& record, std::initializer_list<TClient*> receivers) {
        // Counts are taken before the send, since a record may arrive before the loop below
        // starts. A client that holds 2 records is awaited until it has 3, and the last one must
        // be the new record.
        std::vector<size_t> before;
        for (TClient* client : receivers)
            before.push_back(client->host.Count());
        ASSERT_EQ(SC_SendDataWithoutBlocking(server, record.data(), static_cast<int>(record.size())), 0);
        size_t i = 0;
        for (TClient* client : receivers) {
            auto records = client->host.WaitFor(before[i++] + 1);
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records.back().bytes, record);
        }
    }

    int port = peer::FreePortPair();
    TServerHost serverHost;
    SC_Connector* server = nullptr;
    std::vector<std::unique_ptr<TClient>> clients;
};

TEST_F(PairTest, ConnectAndDisconnectReachTheHostOnTheRequestThread) {
    TClient& client = Connect();
    auto connected = serverHost.WaitFor(Connected, 1);
    ASSERT_EQ(connected.size(), 1u);
    EXPECT_EQ(connected[0].clientId, client.id);
    EXPECT_NE(connected[0].thread, std::this_thread::get_id());
    EXPECT_EQ(serverHost.WaitFor(WhoAmI, 1).at(0).thread, connected[0].thread);

    // Starts non-empty, so that an empty vector afterwards proves Request cleared it.
    Bytes reply{9};
    EXPECT_EQ(client.Request(Disconnect, &reply), 0);
    EXPECT_TRUE(reply.empty()) << "the server closes instead of replying";
    auto ended = serverHost.WaitFor(Disconnect, 1);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].clientId, client.id);
    EXPECT_EQ(ended[0].thread, connected[0].thread);
    client.Close();
    EXPECT_EQ(client.Notices(), 0u) << "no notice when the client closes itself";
}

TEST_F(PairTest, HostStartsStopsAndClosesClients) {
    TClient& a = Connect();
    TClient& b = Connect();
    TClient& c = Connect();
    serverHost.WaitFor(Connected, 3);
    EXPECT_EQ(SC_GetClientCount(server), 0) << "registered clients are inactive";
    EXPECT_EQ(SC_ClientStart(server, a.id), 0);
    EXPECT_EQ(SC_GetClientCount(server), 1);
    EXPECT_EQ(SC_GetActiveClientCount(server), 1);
    SC_ClientStart(server, b.id);
    SC_ClientStart(server, c.id);
    SendAndExpect(peer::Pattern(40, 1), {&a, &b, &c});
    SendAndExpect(peer::Pattern(40, 2), {&a, &b, &c});
    EXPECT_EQ(a.host.WaitFor(2).at(0).bytes, peer::Pattern(40, 1)) << "each client gets its copy in order";

    // Three clients were active, so the expected 2 matches the number left, a and c.
    EXPECT_EQ(SC_ClientStop(server, b.id), 2);
    SendAndExpect(peer::Pattern(40, 3), {&a, &c});
    EXPECT_EQ(b.host.Count(), 2u) << "a stopped client receives nothing";
    EXPECT_EQ(SC_ClientStop(server, 123456), 2) << "an unknown client changes nothing";

    SC_ClientClose(server, c.id);
    EXPECT_EQ(serverHost.WaitFor(Disconnect, 1).at(0).clientId, c.id);
    // Client c already holds the records of seeds 1, 2 and 3, so the notice is its fourth.
    auto records = c.host.WaitFor(4);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[3].bytes, DropNotice) << "a client closed by the server hears 51, 1, 0";
    EXPECT_EQ(SC_GetActiveClientCount(server), 1);
    SC_ClientStart(server, c.id);
    EXPECT_EQ(SC_GetActiveClientCount(server), 1) << "the closed client's record is gone";
    // An absent second notice cannot be waited for, so it gets 100 ms to show up.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(c.Notices(), 1u) << "once";
    c.Close();
    EXPECT_EQ(c.Notices(), 1u) << "and not again at its own close";
}

TEST_F(PairTest, ClosingTheConnectorClosesEveryClientAndStopsListening) {
    TClient* all[] = {&Connect(), &Connect(), &Connect()};
    for (TClient* client : all)
        SC_ClientStart(server, client->id);
    EXPECT_EQ(SC_CloseConnector(server), 0);
    server = nullptr; // released by the close
    EXPECT_EQ(serverHost.WaitFor(Disconnect, 3).size(), 3u);
    for (TClient* client : all) {
        // No data was sent in this test, so the first record to wait for is the notice.
        client->host.WaitFor(1);
        EXPECT_EQ(client->Notices(), 1u);
    }
    CC_Connector* late = CC_CreateConnector("127.0.0.1", port, &TClientHost::Handler, &all[0]->host, 0);
    EXPECT_EQ(CC_OpenConnector(late), 1) << "nothing listens any more";
    CC_CloseConnector(late);

    // The port is free again for a new connector.
    server = SC_CreateConnector(port, &TServerHost::Handler, &serverHost, 0);
    SC_OpenConnector(server);
    TClient& again = Connect();
    EXPECT_NE(again.id, 0);
}

struct TMainThreadCall {
    std::atomic<bool> ran{false};
    std::thread::id thread;
    static void NX_CALL Run(void* self) {
        auto* call = static_cast<TMainThreadCall*>(self);
        // Stored before `ran`, so a thread that sees the atomic flag set can read the identifier
        // without a lock.
        call->thread = std::this_thread::get_id();
        call->ran = true;
    }
    // Holds a bare pointer to this object, which must therefore outlive the call.
    BoundMethod Method() { return BoundMethod{&TMainThreadCall::Run, this}; }
};

// Serves the main thread's dispatch until done() holds.
template <typename Done> bool ServeMainThreadUntil(Done done, int timeoutMs = peer::HangMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done() && std::chrono::steady_clock::now() < end)
        NX_CheckSynchronize(20);
    // Evaluated once more, so a condition met during the last round still counts.
    return done();
}

TEST_F(PairTest, SynchronizeRRunsOnTheMainThreadAndStartsTheClient) {
    TMainThreadCall call;
    serverHost.inside = [&](int clientId, unsigned char request) {
        if (request == 9)
            SC_SynchronizeR(server, clientId, call.Method());
    };
    TClient& client = Connect();
    std::atomic<int> result{-1};
    // The request needs its own thread: its handler waits for the main thread, which would be
    // stuck here if it sent the request itself.
    std::thread requester([&] { result = client.Request(9); });
    EXPECT_TRUE(ServeMainThreadUntil([&] { return call.ran.load(); }));
    requester.join();
    EXPECT_EQ(result, 0) << "the reply follows the main thread's work";
    EXPECT_EQ(call.thread, std::this_thread::get_id());
    // This test never calls SC_ClientStart, so the active client comes from SC_SynchronizeR.
    EXPECT_EQ(SC_GetActiveClientCount(server), 1) << "the client is released for data";

    TMainThreadCall unknown;
    SC_SynchronizeR(server, client.id + 1, unknown.Method());
    EXPECT_FALSE(unknown.ran) << "no client, no call";
    EXPECT_EQ(SC_GetClientCount(server), 1) << "and the connector is free";
}

TEST_F(PairTest, CCSynchronizeRunsOnTheMainThreadFromTheDataHandler) {
    TClient& client = Connect();
    TMainThreadCall call;
    std::atomic<bool> returned{false};
    client.host.inside = [&](const Bytes&) {
        CC_Synchronize(client.connector, call.Method());
        // Read straight after the call: it would be false if CC_Synchronize had returned before
        // the method ran.
        returned = call.ran.load();
    };
    SC_ClientStart(server, client.id);
    const Bytes record = peer::Pattern(40, 0);
    SC_SendDataWithoutBlocking(server, record.data(), 40);
    EXPECT_TRUE(ServeMainThreadUntil([&] { return client.host.Count() == 1; }));
    EXPECT_EQ(call.thread, std::this_thread::get_id());
    EXPECT_TRUE(returned) << "the handler waited for the main thread";

    TMainThreadCall direct;
    CC_Synchronize(client.connector, direct.Method());
    EXPECT_TRUE(direct.ran) << "on the main thread itself it runs at once";
}

TEST_F(PairTest, CloseOnTheMainThreadServesAHandlerWaitingForIt) {
    TClient& client = Connect();
    TMainThreadCall call;
    std::atomic<bool> inHandler{false};
    client.host.inside = [&](const Bytes& record) {
        // The notice must not queue another call to the main thread.
        if (record == DropNotice)
            return;
        inHandler = true;
        CC_Synchronize(client.connector, call.Method());
    };
    SC_ClientStart(server, client.id);
    const Bytes record = peer::Pattern(40, 0);
    SC_SendDataWithoutBlocking(server, record.data(), 40);
    // Sleeps without serving the dispatch, so the handler's call is still pending when Close
    // begins.
    while (!inHandler)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    client.Close(); // must not hang: the waiting handler is served
    EXPECT_TRUE(call.ran);
}

} // namespace
