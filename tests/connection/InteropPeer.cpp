// One end of a client link, for the check that the Linux and the Windows builds talk to each other:
//   InteropPeer serve PORT     a server that sends a known stream to the first client that connects
//   InteropPeer connect PORT   a client that checks that stream, then ends its link
// Exit code 0 when the exchange was complete and correct.
#include "nexolink.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// Sends or checks one fixed stream of records that both ends compute from sequence numbers, so the
// two processes share nothing but the port. The callbacks run on the library's threads and leave
// their results in atomic flags and a locked list, which the main thread polls. The server starts
// sending once a client has connected, closes the stream with a one-byte marker, and stays open
// until the Disconnect request, which the client sends only after its comparison has passed.
constexpr int RecordSize = 40;
constexpr int PackedRecords = 1020; // ten full blocks of 102, sent by the 1021st
constexpr int DirectRecords = 500;
constexpr unsigned char Ping = 2;
constexpr unsigned char Disconnect = 51;
constexpr int WaitSeconds = 30;

// The sequence number fills the first 4 bytes, and each later byte is the low byte of sequence +
// i: for sequence 300, byte 4 is 304 - 256 = 48. The receiver can thus rebuild the whole record
// from its first 4 bytes.
void MakeRecord(uint32_t sequence, unsigned char* record) {
    std::memcpy(record, &sequence, 4);
    for (int i = 4; i < RecordSize; ++i)
        record[i] = static_cast<unsigned char>(sequence + static_cast<uint32_t>(i));
}

template <typename Done> bool WaitFor(Done done) {
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(WaitSeconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

int Fail(const char* what) {
    std::fprintf(stderr, "InteropPeer: %s\n", what);
    return 1;
}

// ---- server ---------------------------------------------------------------------------------------------

std::atomic<int> connectedId{0};
std::atomic<bool> connected{false};
std::atomic<bool> disconnected{false};

void NX_CALL OnRequest(int clientId, void*, const unsigned char* request, int, unsigned char* reply,
                       int* replyLength) {
    *replyLength = 0;
    if (request[0] == 50) {
        // The id is stored before the flag, so a main thread that sees connected as true also
        // reads the right id.
        connectedId = clientId;
        connected = true;
    } else if (request[0] == Disconnect) {
        disconnected = true;
    } else if (request[0] == Ping) {
        std::memcpy(reply, "pong", 4);
        *replyLength = 4;
    }
}

int Serve(int port) {
    SC_Connector* server = SC_CreateConnector(port, &OnRequest, nullptr, 0);
    SC_OpenConnector(server);
    if (!WaitFor([] { return connected.load(); }))
        return Fail("no client connected");
    SC_ClientStart(server, connectedId);
    unsigned char record[RecordSize];
    // The bound is inclusive: records 0 to 1020 go out, and the last one only pushes out the tenth
    // block. The client's expected list stops at 1019.
    for (uint32_t i = 0; i <= PackedRecords; ++i) {
        MakeRecord(i, record);
        SC_SendDataWithBlocking(server, record, RecordSize);
    }
    for (uint32_t i = 0; i < DirectRecords; ++i) {
        // Numbers from 100000 on keep the direct records apart from the packed ones in the
        // client's list.
        MakeRecord(100000 + i, record);
        SC_SendDataWithoutBlocking(server, record, RecordSize);
    }
    const unsigned char end = 'E';
    SC_SendDataWithoutBlocking(server, &end, 1);
    // Closing any earlier could cut off a client that is still reading.
    const bool ended = WaitFor([] { return disconnected.load(); });
    SC_CloseConnector(server);
    return ended ? 0 : Fail("the client did not end its link");
}

// ---- client ---------------------------------------------------------------------------------------------

std::mutex receivedLock;
std::vector<uint32_t> received;
std::atomic<bool> endSeen{false};
std::atomic<bool> badRecord{false};

void NX_CALL OnData(void*, const unsigned char* record, int length) {
    if (length == 1 && record[0] == 'E') {
        endSeen = true;
        return;
    }
    std::lock_guard guard(receivedLock);
    // One delivery may hold many records: a full block of 102 is 4080 bytes. A length that is no
    // multiple of 40 marks the stream as bad, and the loop below leaves the incomplete tail alone.
    if (length % RecordSize != 0)
        badRecord = true;
    for (int at = 0; at + RecordSize <= length; at += RecordSize) {
        uint32_t sequence;
        std::memcpy(&sequence, record + at, 4);
        unsigned char model[RecordSize];
        MakeRecord(sequence, model);
        if (std::memcmp(model, record + at, RecordSize) != 0)
            badRecord = true;
        // Sequence numbers are kept in order of arrival, so the final comparison also catches
        // lost, repeated and reordered records.
        received.push_back(sequence);
    }
}

int Connect(int port) {
    // The server may still be starting (Wine takes a while the first time): try again for a while.
    CC_Connector* client = nullptr;
    WaitFor([&] {
        client = CC_CreateConnector("127.0.0.1", port, &OnData, nullptr, 0);
        if (CC_OpenConnector(client) == 0)
            return true;
        CC_CloseConnector(client);
        client = nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        return false;
    });
    if (!client)
        return Fail("cannot open the connection");
    unsigned char reply[100];
    int length = 0;
    if (CC_SendRequest(client, Ping, reply, &length) != 0 || length != 4 ||
        std::memcmp(reply, "pong", 4) != 0)
        return Fail("no answer to the request");
    // The marker is sent last, so the list is compared only after it has been seen.
    if (!WaitFor([] { return endSeen.load(); }))
        return Fail("the stream did not end");
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < PackedRecords; ++i)
        expected.push_back(i);
    for (uint32_t i = 0; i < DirectRecords; ++i)
        expected.push_back(100000 + i);
    {
        std::lock_guard guard(receivedLock);
        if (badRecord || received != expected)
            return Fail("the stream differs from what was sent");
    }
    CC_SendRequest(client, Disconnect, reply, &length);
    CC_CloseConnector(client);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3)
        return Fail("usage: InteropPeer serve|connect PORT");
    const int port = std::atoi(argv[2]);
    const std::string mode = argv[1];
    if (mode == "serve")
        return Serve(port);
    if (mode == "connect")
        return Connect(port);
    return Fail("usage: InteropPeer serve|connect PORT");
}
