// The live client: a client program of Nexolink that watches the simulator's stream.
//
// It connects with the CC_ exports, asks the simulator what it records (INFO), starts its stream
// (START) and counts the records it receives per channel. Sequence numbers show whether any record went
// missing between the simulator's START reply and its end-of-stream record (Liveprotocol.h).
#pragma once

#include "Liveprotocol.h"
#include "Nexolinkapi.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

class TLiveClient {
public:
    struct TOptions {
        std::string host = "127.0.0.1";
        int port = 7300;
        double connectTimeout = 10; // seconds to keep trying while the server is not up yet
        std::string library;        // path of the library; empty loads it by name
        bool trace = false;
    };

    struct TInfo {
        int rate = 0;
        int averaging = 0;
        int recordSize = 0;
        std::array<Live::TKind, 4> slots{};
        Live::TState state = Live::Waiting;
    };

    struct TSummary {
        int64_t received = 0;                 // sample records
        std::array<int64_t, 4> perSlot{};     // sample records of slots 1 to 4
        std::array<Live::TRecord, 4> last{};  // the newest record of each slot
        int64_t missing = 0;                  // sequence numbers skipped
        int64_t outOfOrder = 0;               // records older than one already received
        int64_t badFrames = 0;                // frames that are not whole records
        std::optional<int32_t> firstSequence; // from the START reply
        std::optional<int32_t> firstReceived;
        std::optional<int32_t> endSequence; // from the end-of-stream record
        bool dropped = false;               // the server dropped the data connection

        // Every record from the first announced one up to the end of the stream arrived, once, in order.
        bool Complete() const;
    };

    explicit TLiveClient(TOptions options);
    ~TLiveClient();
    TLiveClient(const TLiveClient&) = delete;
    TLiveClient& operator=(const TLiveClient&) = delete;

    // Loads the library and opens the link, retrying until the connect time-out. Error() says why not.
    bool Connect();
    std::optional<TInfo> Info();
    // Starts the stream; false if the server did not answer.
    bool Start();
    // Waits until the stream has ended or the server dropped it; false on time-out. While records keep
    // arriving it tells the simulator so about once a second.
    bool WaitForEnd(double seconds);
    // Sends DISCONNECT and closes the connector (also done by the destructor).
    void Disconnect();
    // Sends one request (Liveprotocol.h) and takes its reply, at most 100 bytes; false if none came.
    bool Request(unsigned char code, unsigned char* reply, int& length);

    TSummary Summary() const;
    const std::string& Error() const { return error_; }

    // Takes one received frame (what the library hands the data handler); public for tests.
    void Receive(const unsigned char* bytes, int length);
    // Sets the first sequence number as a START reply does; public for tests.
    void Started(int32_t firstSequence);

private:
    static void NX_CALL OnData(void* self, const unsigned char* record, int length);
    void Take(const Live::TRecord& record);
    void SayStillTaking();

    TOptions options_;
    TNexolinkApi api_;
    CC_Connector* connector_ = nullptr;
    std::string error_;

    mutable std::mutex lock_; // the summary, written by the library's handler thread
    std::condition_variable ended_;
    TSummary summary_;
    int64_t expected_ = -1; // next sequence number; -1 before the first record
    int64_t told_ = 0;      // records received when the simulator was last told this client takes them
    std::chrono::steady_clock::time_point toldAt_;
};
