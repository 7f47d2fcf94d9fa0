// The server connector against clients that misbehave, while the clients that behave keep their service:
// a client silent after half its identifier, clients that come and go by the thousand, a reused
// identifier, a client that never reads its data, descriptors running out; and null pointers at every
// export that takes one.
#include "Hosts.h"

#include <atomic>
#include <cstdlib>
#include <set>

#if !defined(_WIN32)
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using hosts::TServerHost;
using peer::Bytes;
using peer::Int32;
using peer::TRaw;

namespace {

// The socket tests play clients by hand: they send a four-byte identifier on the request port,
// read it back, open the data port with the same identifier and compare what arrives byte for
// byte. THostThatCloses queues the identifiers of gone clients in its handler and closes them on a
// thread of its own, with one lock and one signal guarding the queue, the counter and the stop
// flag. Tests line up with the server by waiting for a number of 50 or 51 notices or of finished
// closes. The two tests that count descriptors or limit them are left out on Windows.
constexpr unsigned char Connected = 50;
constexpr unsigned char Disconnect = 51;

// A host as a long-running server is one: every client the library reports gone is closed, from a thread
// of the host's own (the notice comes on the gone client's request thread, which the close waits for).
class THostThatCloses {
public:
    // The handler is complete before the connector can call it, and the closing thread starts last
    // because it uses `server`.
    THostThatCloses() : port_(peer::FreePortPair()) {
        host.inside = [this](int clientId, unsigned char request) {
            if (request == Disconnect) {
                std::lock_guard guard(lock_);
                gone_.push_back(clientId);
                signal_.notify_all();
            }
        };
        server = SC_CreateConnector(port_, &TServerHost::Handler, &host, 0);
        SC_OpenConnector(server);
        closer_ = std::thread([this] { CloseGone(); });
    }
    // The closing thread is joined before the connector is closed, so it cannot call
    // SC_ClientClose on a released connector. Identifiers still queued are left to
    // SC_CloseConnector, whose own notices can still be queued because the members outlive this
    // body.
    ~THostThatCloses() {
        {
            // Set under the lock, so the change cannot fall between the thread's test of the
            // condition and its sleep, where the signal would be lost.
            std::lock_guard guard(lock_);
            stopping_ = true;
            signal_.notify_all();
        }
        closer_.join();
        SC_CloseConnector(server);
    }
    int Port() const { return port_; }
    size_t Closed() {
        std::lock_guard guard(lock_);
        return closed_;
    }
    // `count` is the total since construction, not the number of further closes.
    bool WaitClosed(size_t count, int timeoutMs = 300000) {
        return peer::WaitUntil(lock_, signal_, timeoutMs, [&] { return closed_ >= count; });
    }

    TServerHost host;
    SC_Connector* server = nullptr;

private:
    // Takes the oldest identifier and closes it with the lock released. The close waits for the
    // gone client's request thread, and handlers need this lock to queue a notice, so holding it
    // here could block both.
    void CloseGone() {
        std::unique_lock guard(lock_);
        for (;;) {
            signal_.wait(guard, [&] { return stopping_ || !gone_.empty(); });
            if (stopping_)
                return;
            const int clientId = gone_.front();
            gone_.erase(gone_.begin());
            guard.unlock();
            SC_ClientClose(server, clientId);
            guard.lock();
            // Counted after the close has returned, so WaitClosed never reports one that is still
            // running.
            ++closed_;
            signal_.notify_all();
        }
    }

    int port_;
    std::mutex lock_;
    std::condition_variable signal_;
    std::vector<int> gone_;
    size_t closed_ = 0;
    bool stopping_ = false;
    std::thread closer_;
};

// Polls until done() holds, up to timeoutMs.
template <typename Done> bool PollUntil(int timeoutMs, Done done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it gets at least one try. Polling suits
    // figures that no signal announces, such as the number of threads.
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// Returns once the server has echoed the identifier. Tests that depend on the host's notice wait
// for Connected separately. The connection lasts as long as the returned object.
TRaw Register(int port, int32_t clientId) {
    TRaw client = TRaw::Connect(port);
    EXPECT_TRUE(client.Valid());
    client.Write(Int32(clientId));
    EXPECT_EQ(client.Read(4, 30000), Int32(clientId));
    return client;
}

// Data goes over the request port plus 10. No answer is awaited, so the return says nothing about
// how far the server has got with the connection.
TRaw OpenData(int port, int32_t clientId) {
    TRaw data = TRaw::Connect(port + 10);
    EXPECT_TRUE(data.Valid());
    data.Write(Int32(clientId));
    return data;
}

TEST(RobustnessTest, HalfAnIdentifierHoldsUpNoOtherClient) {
    THostThatCloses server;
    server.host.answer = [](int, unsigned char request) { return Bytes{request}; };
    TRaw good = Register(server.Port(), 1);
    server.host.WaitFor(Connected, 1);
    TRaw data = OpenData(server.Port(), 1);
    SC_ClientStart(server.server, 1);

    TRaw silent = TRaw::Connect(server.Port());
    silent.Write({0x02, 0x00}); // two of the four bytes, then nothing for the 6000 ms of the time-out
    const Bytes record = peer::Pattern(20, 3);
    // Each round needs both services: a request echoed on one connection and a record on the
    // other, 24 bytes for 20 of payload behind a four-byte length.
    for (unsigned char request = 1; request <= 3; ++request) {
        good.Write({request});
        EXPECT_EQ(good.Read(1), Bytes{request});
        ASSERT_EQ(SC_SendDataWithoutBlocking(server.server, record.data(), 20), 0);
        EXPECT_EQ(data.Read(24), peer::Frame(record));
    }
    EXPECT_EQ(server.host.Count(Connected), 1u)
        << "requests and data went on while the silent client's registration was waiting";
}

TEST(RobustnessTest, ReusedIdentifierReplacesTheGoneClient) {
    // A host that does not close gone clients: the record of the first client is still listed.
    TServerHost host;
    const int port = peer::FreePortPair();
    SC_Connector* server = SC_CreateConnector(port, &TServerHost::Handler, &host, 0);
    SC_OpenConnector(server);
    {
        TRaw first = Register(port, 42);
        TRaw firstData = OpenData(port, 42);
        host.WaitFor(Connected, 1);
    }
    // Both connections ended with the scope above, so the host hears of the loss although it never
    // closes the client.
    ASSERT_EQ(host.WaitFor(Disconnect, 1).size(), 1u);

    TRaw second = Register(port, 42);
    ASSERT_EQ(host.WaitFor(Connected, 2).size(), 2u);
    TRaw data = OpenData(port, 42);
    SC_ClientStart(server, 42);
    EXPECT_EQ(SC_GetActiveClientCount(server), 1);
    // The seed is also the first payload byte, so a lost, repeated or swapped record shows up in
    // its round.
    for (unsigned char seed = 0; seed < 50; ++seed) {
        const Bytes record = peer::Pattern(16, seed);
        ASSERT_EQ(SC_SendDataWithoutBlocking(server, record.data(), 16), 0);
        EXPECT_EQ(data.Read(20), peer::Frame(record)) << "record " << int(seed);
    }
    // Old and new client share 42, so ending the first one's record must not end the second.
    EXPECT_EQ(host.Count(Disconnect), 1u) << "the new client stays connected";
    SC_CloseConnector(server);
}

TEST(RobustnessTest, ClientConnectorsTakeIdentitiesOfTheirOwn) {
    // One after the other, connectors often take the same address: their identities differ all the same.
    std::set<int> identities;
    TServerHost host;
    const int port = peer::FreePortPair();
    SC_Connector* server = SC_CreateConnector(port, &TServerHost::Handler, &host, 0);
    SC_OpenConnector(server);
    // Counts from 1, so `round` is also the total of Connected notices to wait for.
    for (size_t round = 1; round <= 5; ++round) {
        CC_Connector* client = CC_CreateConnector("127.0.0.1", port, nullptr, nullptr, 0);
        ASSERT_EQ(CC_OpenConnector(client), 0);
        const auto connected = host.WaitFor(Connected, round);
        ASSERT_EQ(connected.size(), round);
        identities.insert(connected.back().clientId);
        // Closed before the next round creates its connector, which gives the allocator the chance
        // to hand out the same address again.
        CC_CloseConnector(client);
    }
    // A set drops duplicates, so a repeated identity would leave fewer than 5.
    EXPECT_EQ(identities.size(), 5u);
    EXPECT_EQ(identities.count(0), 0u) << "0 is the identifier of clients that sent none";
    SC_CloseConnector(server);
}

TEST(RobustnessTest, NonReadingClientIsDroppedAtItsCeilingWhileAnotherGetsEverything) {
    // 1 << 20 is 1048576. The variable is set just while the server is built, so the limit has to
    // be picked up during construction, and later servers in this process do not inherit it.
    constexpr int Ceiling = 1 << 20;
#if defined(_WIN32)
    _putenv_s("NEXOLINK_CLIENT_QUEUE_LIMIT", std::to_string(Ceiling).c_str());
#else
    setenv("NEXOLINK_CLIENT_QUEUE_LIMIT", std::to_string(Ceiling).c_str(), 1);
#endif
    THostThatCloses server;
#if defined(_WIN32)
    // On Windows an empty value removes the variable.
    _putenv_s("NEXOLINK_CLIENT_QUEUE_LIMIT", "");
#else
    unsetenv("NEXOLINK_CLIENT_QUEUE_LIMIT");
#endif
    TRaw good = Register(server.Port(), 1);
    TRaw goodData = OpenData(server.Port(), 1);
    TRaw lazy = Register(server.Port(), 2);
    TRaw lazyData = OpenData(server.Port(), 2); // never read
    ASSERT_EQ(server.host.WaitFor(Connected, 2).size(), 2u);
    SC_ClientStart(server.server, 1);
    SC_ClientStart(server.server, 2);

    constexpr int RecordSize = 4000;
    std::atomic<int> received{0};
    std::atomic<bool> intact{true};
    std::atomic<int> expected{INT32_MAX}; // set once every record is sent
    std::thread reader([&] {
        for (int index = 0; index < expected; ++index) {
            // The time-out gives an empty frame and ends the thread, so the join below returns
            // even if records are missing.
            const Bytes frame = goodData.Read(RecordSize + 4, 20000);
            if (frame.empty())
                return;
            // Once false it stays false. Seeds wrap at 256, so record 256 has the same pattern as
            // record 0.
            intact =
                intact && frame == peer::Frame(peer::Pattern(RecordSize, static_cast<unsigned char>(index)));
            ++received;
        }
    });
    // The good client is kept well below the ceiling; the lazy one's queue grows past it.
    int sent = 0;
    // Ends at the first Disconnect notice, or after 20000 records if none comes, which then fails
    // the check below.
    while (server.host.Count(Disconnect) == 0 && sent < 20000) {
        const Bytes record = peer::Pattern(RecordSize, static_cast<unsigned char>(sent));
        ASSERT_EQ(SC_SendDataWithoutBlocking(server.server, record.data(), RecordSize), 0);
        ++sent;
        // At most 51 frames of 4004 bytes, 204204 in all, are outstanding for the good client,
        // while nothing takes the lazy client's frames from its socket.
        while (sent - received > 50)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const auto gone = server.host.WaitFor(Disconnect, 1);
    ASSERT_EQ(gone.size(), 1u) << "the lazy client is dropped";
    EXPECT_EQ(gone[0].clientId, 2);
    EXPECT_TRUE(lazy.ClosedByPeer(10000)) << "its request connection is closed";
    // The reader ends with the last of the records that follow.
    expected = sent + 20;
    // The new limit is set before these sends because the reader may already be waiting for the
    // next record. With 400 sent it becomes 420, and the loop brings `sent` to 420 too.
    for (int more = 0; more < 20; ++more, ++sent) {
        const Bytes record = peer::Pattern(RecordSize, static_cast<unsigned char>(sent));
        ASSERT_EQ(SC_SendDataWithoutBlocking(server.server, record.data(), RecordSize), 0);
    }
    EXPECT_EQ(SC_GetActiveClientCount(server.server), 1);
    reader.join();
    EXPECT_EQ(received.load(), sent) << "the good client receives every record";
    EXPECT_TRUE(intact.load());
}

TEST(RobustnessTest, NullPointersAreRefused) {
    LQ_Queue* queue = LQ_Create(4092);
    DS_Saver* saver = DS_CreateDSaver("", "", "1000", 0, 0);
    const unsigned char descriptor[32] = {};
    // Channel 1 really exists, so the missing sample is the one thing wrong in its DS_SaveToFile
    // case.
    ASSERT_EQ(DS_CreateChannel(saver, 1, descriptor, 60, 100, 3000, 500, 1, 50.0f), 0);
    unsigned char reply[100];
    int length = 0;
    // `expected` is the code the call must return. Calls whose result is not examined yield 0
    // after a comma or a plain return, so for them passing means that they came back.
    struct TCase {
        const char* call;
        std::function<int()> run;
        int expected;
    };
    const TCase cases[] = {
        {"LQ_AddWithBlocking no queue", [&] { return LQ_AddWithBlocking(nullptr, reply, 4); }, 1},
        {"LQ_AddWithBlocking no data", [&] { return LQ_AddWithBlocking(queue, nullptr, 4); }, 1},
        {"LQ_AddWithoutBlocking no data", [&] { return LQ_AddWithoutBlocking(queue, nullptr, 4); }, 1},
        {"LQ_Extract no out", [&] { return LQ_Extract(queue, nullptr); }, 4},
        {"LQ_ExtractPrepared no queue", [&] { return LQ_ExtractPrepared(nullptr, nullptr); }, 4},
        {"LQ_DeferredCompletion no queue", [&] { return LQ_DeferredCompletion(nullptr); }, 1},
        {"LQ_UpdateLastElement no source",
         [&] { return LQ_UpdateLastElement(queue, 0, nullptr, 4, reply, 4), 0; }, 0},
        {"LQ_GetLastElement no copy", [&] { return LQ_GetLastElement(queue, nullptr, 4), 0; }, 0},
        {"LQ_ mutators no queue",
         [&] {
             LQ_InstantlyCompletion(nullptr);
             LQ_ClearList(nullptr);
             LQ_Close(nullptr);
             return 0;
         },
         0},
        {"SC_SendDataWithBlocking no connector", [&] { return SC_SendDataWithBlocking(nullptr, reply, 4); },
         1},
        {"SC_SendDataWithoutBlocking no connector",
         [&] { return SC_SendDataWithoutBlocking(nullptr, reply, 4); }, 1},
        {"SC_ counts no connector",
         [&] {
             // Added up so that one comparison covers the three calls.
             return SC_GetClientCount(nullptr) + SC_GetActiveClientCount(nullptr) + SC_ClientStop(nullptr, 1);
         },
         0},
        {"SC_ operations no connector",
         [&] {
             SC_ClientClose(nullptr, 1);
             SC_SynchronizeR(nullptr, 1, BoundMethod{nullptr, nullptr});
             return SC_ClientStart(nullptr, 1) + SC_CloseConnector(nullptr);
         },
         0},
        {"SC_OpenConnector no connector", [&] { return SC_OpenConnector(nullptr); }, 1},
        {"CC_OpenConnector no connector", [&] { return CC_OpenConnector(nullptr); }, 1},
        {"CC_SendRequest no connector", [&] { return CC_SendRequest(nullptr, 1, reply, &length); }, 1},
        {"CC_Synchronize no method",
         [&] {
             return CC_Synchronize(nullptr, BoundMethod{nullptr, nullptr}), 0;
         },
         0},
        {"CC_CloseConnector no connector", [&] { return CC_CloseConnector(nullptr); }, 0},
        {"DS_CreateChannel no descriptor",
         [&] { return DS_CreateChannel(saver, 2, nullptr, 60, 100, 3000, 500, 1, 50.0f); }, 1},
        {"DS_CreateChannel no saver",
         [&] { return DS_CreateChannel(nullptr, 2, descriptor, 60, 100, 3000, 500, 1, 50.0f); }, 1},
        {"DS_SaveToFile no sample", [&] { return DS_SaveToFile(saver, 1, nullptr); }, 1},
        {"DS_SaveToFile no saver", [&] { return DS_SaveToFile(nullptr, 1, reply); }, 1},
        {"DS_ events no saver",
         [&] {
             DS_StartZapis(nullptr, 1);
             DS_PriostZapis(nullptr, 2);
             DS_ProdolZapis(nullptr, 3);
             DS_UstSobOperator(nullptr, 4);
             DS_StopZapis(nullptr, 5);
             return 0;
         },
         0},
    };
    // EXPECT lets the remaining cases run after a failure, and the label tells which one failed.
    for (const TCase& each : cases)
        EXPECT_EQ(each.run(), each.expected) << each.call;
    DS_Close(saver);
    LQ_Close(queue);
}

TEST(RobustnessTest, LastElementIsLeftAloneOnceTaken) {
    LQ_Queue* queue = LQ_Create(4092);
    const unsigned char record[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(LQ_AddWithoutBlocking(queue, record, 8), 0);
    void* element = nullptr;
    ASSERT_EQ(LQ_Extract(queue, &element), 0);
    // LQ_Extract hands the element over to the caller, who frees it.
    std::free(element);
    const unsigned char patch[4] = {9, 9, 9, 9};
    unsigned char copy[8] = {};
    // `copy` starts as zeros, so a byte taken from the old element or from the patch would be
    // visible.
    LQ_UpdateLastElement(queue, 0, patch, 4, copy, 8); // the element is freed: nothing may be touched
    LQ_GetLastElement(queue, copy, 8);
    EXPECT_EQ(copy[0], 0) << "nothing is read from a freed element";

    ASSERT_EQ(LQ_AddWithBlocking(queue, record, 8), 0);
    // The patch goes in at offset 0 and the copy is made afterwards: the first byte is 9, not the
    // 1 that was added.
    LQ_UpdateLastElement(queue, 0, patch, 4, copy, 8);
    EXPECT_EQ(copy[0], 9) << "a later record is the last element again";
    LQ_Close(queue);
}

#if !defined(_WIN32)
// The listing includes the two dot entries and the descriptor opened for the listing itself. This
// surplus of 3 is the same in every reading, so comparing two readings is unaffected.
int OpenDescriptors() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder))
            ++count;
        closedir(folder);
    }
    return count;
}

int Threads() {
    int count = 0;
    if (DIR* folder = opendir("/proc/self/task")) {
        while (readdir(folder))
            ++count;
        closedir(folder);
    }
    return count;
}

TEST(RobustnessTest, ClientsThatComeAndGoLeaveNothingBehind) {
    THostThatCloses server;
    // One cycle first, so that what the process sets up once is counted in the starting figures.
    { TRaw once = Register(server.Port(), 1); }
    ASSERT_TRUE(server.WaitClosed(1));
    const int descriptors = OpenDescriptors();
    const int threads = Threads();
    constexpr int Cycles = 1000;
    // Starts at 2 because the cycle above used 1, so the closes add up to 1000. Both connections
    // end with each pass, without waiting for the server to notice.
    for (int cycle = 2; cycle <= Cycles; ++cycle) {
        TRaw request = Register(server.Port(), cycle);
        TRaw data = OpenData(server.Port(), cycle);
    }
    ASSERT_TRUE(server.WaitClosed(Cycles)) << server.Closed() << " clients closed";
    // Polled to allow for anything released shortly after the last close. Fewer than before is
    // fine, since the starting figure may include remains of the first cycle.
    EXPECT_TRUE(PollUntil(30000, [&] { return OpenDescriptors() <= descriptors; }))
        << OpenDescriptors() << " descriptors open, " << descriptors << " before";
    EXPECT_TRUE(PollUntil(30000, [&] { return Threads() <= threads; }))
        << Threads() << " threads, " << threads << " before";
}

// CPU time of the whole process, in milliseconds.
double ProcessCpuMs() {
    // User and system time of all threads: 1 s and 250000 microseconds give 1250.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

TEST(RobustnessTest, OutOfDescriptorsTheServerWaitsIdleAndServesLater) {
    THostThatCloses server;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit lowered = saved;
    // Lowers the soft limit alone, since the hard limit must stay for the old value to be restored
    // without privileges. The 16 leave some room for the filler to take up.
    lowered.rlim_cur = static_cast<rlim_t>(OpenDescriptors() + 16);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &lowered), 0);
    // Every descriptor taken but one, which the client's socket takes: the server cannot accept it.
    std::vector<int> filler;
    // Opens until the limit makes it fail, so no descriptor is left free.
    for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
        filler.push_back(fd);
    close(filler.back());
    filler.pop_back();
    // The kernel completes the connection in the listener's backlog, so connecting and writing
    // succeed before the server accepts.
    TRaw client = TRaw::Connect(server.Port());
    ASSERT_TRUE(client.Valid());
    client.Write(Int32(7));

    const double before = ProcessCpuMs();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const double used = ProcessCpuMs() - before;
    // A thread spinning for the whole second would use about 1000 ms.
    EXPECT_LT(used, 250) << "the accepting thread waits instead of spinning";
    EXPECT_EQ(server.host.Count(Connected), 0u);

    for (int fd : filler)
        close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    // The identifier written earlier has been waiting in the socket, so the client need not send
    // it again.
    EXPECT_EQ(client.Read(4, 10000), Int32(7)) << "served once descriptors are free";
    EXPECT_EQ(server.host.WaitFor(Connected, 1).size(), 1u);
}
#endif

} // namespace
