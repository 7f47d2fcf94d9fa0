// The acquisition simulator: a host program of Nexolink as the suite's acquisition program is one.
//
// It records an experiment of up to four simulated sensors through the DS_ exports and, at the same
// time, serves the same samples to live clients through the SC_ exports (Liveprotocol.h gives the
// requests it answers and the records it sends). The library is loaded by name at run time.
#pragma once

#include "Nexolinkapi.h"
#include "Sensormodel.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class TSimulator {
public:
    enum class TEventKind { Pause, Resume, Mark };
    struct TEvent {
        TEventKind kind;
        double time; // seconds of sample time
    };

    struct TOptions {
        std::string archive = "archive";
        double duration = 30; // seconds of sample time
        int rate = 1000;      // samples per second before averaging
        int averaging = 1;    // samples averaged into one recorded sample
        std::array<Live::TKind, 4> slots{Live::Torque, Live::Force, Live::Torque, Live::Force};
        int port = 7300; // request port (data port + 10); 0 serves no clients
        std::string comment = "Simulated run-up with load steps";
        std::optional<std::vector<TEvent>> events; // unset: DefaultEvents(duration)
        double speed = 1;        // sample seconds per wall second; 0 runs as fast as possible
        int waitClients = 0;     // active clients to wait for before recording starts
        double waitTimeout = 30; // seconds
        double linger = 10;      // at the end, seconds to wait for a client not heard from (see Linger)
        std::string library;     // path of the library; empty loads it by name
        bool trace = false;      // the library's trace lines
    };

    struct TProgress {
        double time = 0;
        double duration = 0;
        int64_t samples = 0; // recorded per channel
        Live::TState state = Live::Waiting;
        int clients = 0;
    };

    struct TResult {
        bool ok = false;
        std::string error;
        std::string experimentFolder; // empty when it could not be found
        int64_t samplesPerChannel = 0;
        int64_t recordsSent = 0;   // live sample records, the end record and padding not counted
        std::vector<int> gaveUpOn; // clients still taking the stream when the linger ran out for them
    };

    // Mark at a quarter, pause at a half, resume at six tenths, mark at four fifths of the run.
    static std::vector<TEvent> DefaultEvents(double duration);

    // "4" (slots 1 to 4 with torque, force, torque, force) or one word per slot from slot 1:
    // "torque", "force" or "-" for none, e.g. "torque,-,force". False for anything else.
    static bool ParseSlots(const std::string& text, std::array<Live::TKind, 4>& slots);
    // "none", or kind@seconds separated by commas: "mark@5,pause@10,resume@12.5". False if malformed.
    static bool ParseEvents(const std::string& text, std::vector<TEvent>& events);

    explicit TSimulator(TOptions options);
    ~TSimulator();
    TSimulator(const TSimulator&) = delete;
    TSimulator& operator=(const TSimulator&) = delete;

    std::function<void(const TProgress&)> onProgress;  // called about four times a second
    std::function<void(const std::string&)> onMessage; // client connections and the like; any thread

    TResult Run();

    // Ends the run early (from another thread or a signal handler): recording stops as at the end.
    void RequestStop() { stopRequested_ = true; }

private:
    bool Prepare(TResult& result);
    void WaitForClients();
    void Record(TResult& result);
    void ApplyEvents(double time, size_t& next, int& eventNumber, bool& paused);
    void SendLive(int slot, double time, const TSensorModel::TValues& values);
    void SendEndOfStream();
    void Linger(TResult& result);
    void Heard(int clientId, unsigned char request);
    void Finish();
    int ActiveClients() const;
    void Message(const std::string& text);
    void Report(const TProgress& progress);

    static void NX_CALL OnRequest(int clientId, void* self, const unsigned char* request, int requestLength,
                                  unsigned char* reply, int* replyLength);
    void Answer(int clientId, unsigned char request, unsigned char* reply, int* replyLength);

    TOptions options_;
    TNexolinkApi api_;
    std::vector<std::unique_ptr<TSensorModel>> models_; // one per slot; null where no sensor
    DS_Saver* saver_ = nullptr;
    SC_Connector* server_ = nullptr;

    std::mutex sendLock_; // one sequence: a starting client's first record is the next one sent
    int32_t sequence_ = 0;
    std::atomic<int> state_{Live::Waiting};
    std::atomic<double> time_{0};
    std::atomic<bool> stopRequested_{false};
    std::vector<TEvent> events_; // in time order

    // What each client has told the simulator: whether it takes the stream (START, and no STOP or
    // disconnect since) and when it last sent a request.
    struct TClientState {
        bool taking = false;
        std::chrono::steady_clock::time_point heard;
    };
    std::mutex clientsLock_; // never held while calling into the library
    std::map<int, TClientState> clients_;
    std::mutex messageLock_; // one report at a time; never held while calling into the library
};
