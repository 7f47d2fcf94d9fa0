// 32 clients under load while the host stops, starts and closes them at random: each client must receive,
// in order and exactly once, every record sent while it was active, except the packed records still
// waiting in a partly filled block when it was stopped or closed, and nothing else.
//
// The test keeps a model of each client's queue: a record becomes "expected" when the server hands it to
// the client's queue as a frame (a direct record at once, a packed one when its block is handed over).
// Before a client is stopped or closed the test waits until it has received everything expected, so that
// only the partly filled block is dropped, as the model drops it.
#include "Hosts.h"
#include "Testsize.h"

#include <atomic>
#include <deque>
#include <random>
#include <string>

using peer::Bytes;

namespace {

constexpr int Clients = 32;
// The small size sends a tenth of the records, with as many stops, starts and closes among them.
const uint32_t PackedRecords = TTestSize::Pick(1'000'000u, 100'000u);
const uint32_t DirectRecords = TTestSize::Pick(100'000u, 10'000u);
const uint32_t RecordsPerOperation =
    TTestSize::Pick(5000u, 500u); // one random stop, start or close per this many
constexpr int RecordSize = 40;
constexpr int BlockCapacity = 4092;
constexpr size_t MostInFlight = 40'000; // the sender waits while a client lags this far behind
constexpr unsigned char WhoAmI = 1;

// A record: its sequence number, then bytes derived from it.
void MakeRecord(uint32_t sequence, unsigned char* record) {
    std::memcpy(record, &sequence, 4);
    for (int i = 4; i < RecordSize; ++i)
        record[i] = static_cast<unsigned char>(sequence * 31 + static_cast<uint32_t>(i));
}

// One client place; after a close a new client takes it.
struct TSlot {
    std::mutex lock;
    std::condition_variable drained;
    std::deque<uint32_t> expected; // handed to the client's queue, not yet received
    std::vector<uint32_t> block;   // the server's partly filled block for this client
    bool active = false;
    uint64_t received = 0;
    std::string error;
    CC_Connector* connector = nullptr;
    int id = 0;

    static void NX_CALL Handler(void* hostData, const unsigned char* record, int length) {
        auto* slot = static_cast<TSlot*>(hostData);
        if (length == 3 && Bytes(record, record + 3) == hosts::DropNotice)
            return; // the notice of a close
        std::lock_guard guard(slot->lock);
        if (length % RecordSize != 0)
            slot->Fail("a frame of " + std::to_string(length) + " bytes");
        for (int at = 0; at + RecordSize <= length; at += RecordSize)
            slot->Take(record + at);
        if (slot->expected.empty())
            slot->drained.notify_all();
    }
    void Take(const unsigned char* record) {
        uint32_t sequence;
        std::memcpy(&sequence, record, 4);
        unsigned char model[RecordSize];
        MakeRecord(sequence, model);
        if (std::memcmp(model, record, RecordSize) != 0)
            Fail("record " + std::to_string(sequence) + " is corrupted");
        if (expected.empty() || expected.front() != sequence)
            Fail("record " + std::to_string(sequence) + " arrived, expected " +
                 (expected.empty() ? std::string("none") : std::to_string(expected.front())));
        else
            expected.pop_front();
        ++received;
    }
    void Fail(const std::string& what) {
        if (error.empty())
            error = what;
    }
    bool WaitDrained(int timeoutMs = 5 * 60000) {
        std::unique_lock guard(lock);
        return drained.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                [&] { return expected.empty(); });
    }
    size_t InFlight() {
        std::lock_guard guard(lock);
        return expected.size();
    }
    // The model of one send for this client.
    void Sent(uint32_t sequence, bool packed) {
        std::lock_guard guard(lock);
        if (!active)
            return;
        if (!packed) {
            expected.push_back(sequence);
            return;
        }
        if (static_cast<int>(block.size() + 1) * RecordSize > BlockCapacity) {
            expected.insert(expected.end(), block.begin(), block.end());
            block.clear();
        }
        block.push_back(sequence);
    }
    void SetActive(bool on) {
        std::lock_guard guard(lock);
        active = on;
        block.clear(); // stopping or closing drops the partly filled block
    }
};

class LoadTest : public ::testing::Test {
protected:
    void SetUp() override {
        serverHost.answer = [](int clientId, unsigned char) { return peer::Int32(clientId); };
        server = SC_CreateConnector(port, &hosts::TServerHost::Handler, &serverHost, 0);
        SC_OpenConnector(server);
    }
    void TearDown() override {
        for (TSlot& slot : slots)
            if (slot.connector)
                CC_CloseConnector(slot.connector);
        SC_CloseConnector(server);
    }

    void Connect(TSlot& slot) {
        slot.connector = CC_CreateConnector("127.0.0.1", port, &TSlot::Handler, &slot, 0);
        ASSERT_EQ(CC_OpenConnector(slot.connector), 0);
        unsigned char reply[100];
        int length = 0;
        ASSERT_EQ(CC_SendRequest(slot.connector, WhoAmI, reply, &length), 0);
        ASSERT_EQ(length, 4);
        std::memcpy(&slot.id, reply, 4);
        Start(slot);
    }
    void Start(TSlot& slot) {
        slot.SetActive(true);
        SC_ClientStart(server, slot.id);
    }
    void Stop(TSlot& slot) {
        ASSERT_TRUE(slot.WaitDrained()) << "client " << slot.id << " lags";
        SC_ClientStop(server, slot.id);
        slot.SetActive(false);
    }
    void CloseAndReplace(TSlot& slot) {
        ASSERT_TRUE(slot.WaitDrained()) << "client " << slot.id << " lags";
        slot.SetActive(false);
        SC_ClientClose(server, slot.id);
        CC_CloseConnector(slot.connector);
        slot.connector = nullptr;
        Connect(slot);
    }
    void RandomOperation(std::mt19937& random) {
        TSlot& slot = slots[random() % Clients];
        const bool active = [&] {
            std::lock_guard guard(slot.lock);
            return slot.active;
        }();
        if (!active)
            Start(slot);
        else if (random() % 3 == 0)
            CloseAndReplace(slot);
        else
            Stop(slot);
    }
    void Throttle() {
        for (TSlot& slot : slots)
            while (slot.InFlight() > MostInFlight)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    int port = peer::FreePortPair();
    hosts::TServerHost serverHost;
    SC_Connector* server = nullptr;
    TSlot slots[Clients];
};

TEST_F(LoadTest, EveryActiveClientGetsEveryRecordInOrderOnce) {
    for (TSlot& slot : slots)
        ASSERT_NO_FATAL_FAILURE(Connect(slot));
    ASSERT_EQ(SC_GetActiveClientCount(server), Clients);

    std::mt19937 random(20261219);
    unsigned char record[RecordSize];
    const uint32_t total = PackedRecords + DirectRecords;
    for (uint32_t sequence = 0; sequence < total; ++sequence) {
        const bool packed = sequence % 11 != 10; // every eleventh record is direct
        MakeRecord(sequence, record);
        for (TSlot& slot : slots)
            slot.Sent(sequence, packed);
        const int result = packed ? SC_SendDataWithBlocking(server, record, RecordSize)
                                  : SC_SendDataWithoutBlocking(server, record, RecordSize);
        ASSERT_EQ(result, 0);
        if (sequence % RecordsPerOperation == RecordsPerOperation - 1) {
            ASSERT_NO_FATAL_FAILURE(RandomOperation(random));
        }
        if (sequence % 1000 == 0)
            Throttle();
    }

    uint64_t received = 0;
    for (TSlot& slot : slots) {
        EXPECT_TRUE(slot.WaitDrained()) << "client " << slot.id << " still misses " << slot.InFlight();
        std::lock_guard guard(slot.lock);
        EXPECT_EQ(slot.error, "") << "client " << slot.id;
        received += slot.received;
    }
    EXPECT_GT(received, uint64_t{total} * Clients / 4);
}

} // namespace
