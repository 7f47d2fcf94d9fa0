// The connection layer against ZeroMQ and raw TCP on loopback, with the same 40-byte records:
//   throughput   packed records (SC_SendDataWithBlocking) to 1, 8 and 32 active clients, against PUB/SUB
//                with one message per record and with 102 records per message (the packing's batching),
//                and against a raw TCP sender of the same packed frames, one socket per client (the
//                floor); records per second received by all clients together;
//   latency      one direct record (SC_SendDataWithoutBlocking) until the data handler runs, against
//                PUB/SUB, median and 99th percentile over 10,000 records sent one at a time;
//   round trip   one CC_SendRequest with a 4-byte reply, against REQ/REP.
// Every peer runs in each round (NX_BENCH_ROUNDS, 5 unless set), one after the other, each warmed the
// same way before it is timed; the ratios are printed per figure as the median over the rounds with
// their range. The packed runs also show the host's time per send call (host_ns_per_record).
#include "nexolink.h"

#include <benchmark/benchmark.h>
#include <zmq.h>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int RecordSize = 40;
constexpr int RecordsPerBlock = 4092 / RecordSize; // 102
// Records per timed pass: fewer with more clients, so that every pass delivers about as many.
int ThroughputRecords(int clients) {
    return RecordsPerBlock * std::max(500, 8000 / clients);
}
constexpr int WarmRecords = RecordsPerBlock * 500;
constexpr int Samples = 10'000;
constexpr int WarmSamples = 1000;
constexpr unsigned char WhoAmI = 1;
using Clock = std::chrono::steady_clock;

// Ports below the system's ephemeral range (from 32768), which the peers' own connections take, so that
// a round's many links seldom meet a taken port; a link whose port is taken tries the next pair.
int NextPortPair() {
    static int next = 20000 + static_cast<int>(std::random_device{}() % 6000);
    next += 20;
    if (next > 32000)
        next = 20000 + next % 20;
    return next;
}

double MicrosecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Median and 99th percentile in microseconds, as counters of the run.
void ReportLatency(benchmark::State& state, std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    state.counters["median_us"] = samples[samples.size() / 2];
    state.counters["p99_us"] = samples[samples.size() * 99 / 100];
}

// ---- Nexolink -------------------------------------------------------------------------------------------

struct TReceiver {
    std::atomic<long long> bytes{0};
    static void NX_CALL OnData(void* self, const unsigned char*, int length) {
        static_cast<TReceiver*>(self)->bytes.fetch_add(length, std::memory_order_release);
    }
};

// Tells each client its identifier (request 1); answers other requests with 4 bytes.
void NX_CALL Answer(int clientId, void*, const unsigned char* request, int, unsigned char* reply,
                    int* replyLength) {
    if (request[0] == WhoAmI)
        std::memcpy(reply, &clientId, 4);
    else
        std::memset(reply, request[0], 4);
    *replyLength = 4;
}

// A server with `count` active clients over loopback.
class TNexolinkLink {
public:
    explicit TNexolinkLink(int count) : receivers_(static_cast<size_t>(count)) {
        for (;;) {
            port_ = NextPortPair();
            server_ = SC_CreateConnector(port_, &Answer, nullptr, 0);
            if (SC_OpenConnector(server_) == 0)
                break;
            SC_CloseConnector(server_);
        }
        for (auto& receiver : receivers_) {
            CC_Connector* client = CC_CreateConnector("127.0.0.1", port_, &TReceiver::OnData, &receiver, 0);
            CC_OpenConnector(client);
            unsigned char reply[100];
            int length = 0;
            CC_SendRequest(client, WhoAmI, reply, &length);
            int id;
            std::memcpy(&id, reply, 4);
            SC_ClientStart(server_, id);
            clients_.push_back(client);
        }
        // A direct probe tells when every data connection carries frames.
        const unsigned char probe[RecordSize] = {};
        for (auto& receiver : receivers_)
            while (receiver.bytes.load() == 0) {
                SC_SendDataWithoutBlocking(server_, probe, RecordSize);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (auto& receiver : receivers_)
            receiver.bytes = 0;
    }
    ~TNexolinkLink() {
        for (CC_Connector* client : clients_)
            CC_CloseConnector(client);
        SC_CloseConnector(server_); // the handle stays valid for reopening; this program ends soon
    }
    SC_Connector* Server() { return server_; }
    CC_Connector* Client() { return clients_.front(); }
    // Waits until every client has received `bytes` bytes.
    void AwaitEach(long long bytes) {
        for (auto& receiver : receivers_)
            while (receiver.bytes.load(std::memory_order_acquire) < bytes)
                std::this_thread::yield();
    }

private:
    int port_;
    SC_Connector* server_;
    std::vector<CC_Connector*> clients_;
    std::vector<TReceiver> receivers_;
};

// Sends `records` packed records and waits until every client has them but the block still pending;
// returns the host's time in the sends, in nanoseconds.
double NexolinkPass(TNexolinkLink& link, long long& sent, int records) {
    unsigned char record[RecordSize] = {1};
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < records; ++i)
        SC_SendDataWithBlocking(link.Server(), record, RecordSize);
    const double sending = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    sent += records;
    // Every full block but the one still pending has gone out.
    link.AwaitEach((sent - RecordsPerBlock) * RecordSize);
    return sending;
}

void NexolinkThroughput(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    TNexolinkLink link(clients);
    long long sent = 0;
    NexolinkPass(link, sent, WarmRecords);
    double sending = 0;
    for (auto _ : state)
        sending += NexolinkPass(link, sent, ThroughputRecords(clients));
    state.SetItemsProcessed(state.iterations() * ThroughputRecords(clients) * clients);
    // The host's cost of one SC_SendDataWithBlocking call, whatever the number of clients.
    state.counters["host_ns_per_record"] =
        sending / static_cast<double>(state.iterations() * ThroughputRecords(clients));
}

void NexolinkLatency(benchmark::State& state) {
    TNexolinkLink link(1);
    unsigned char record[RecordSize] = {2};
    std::vector<double> samples;
    long long received = 0;
    for (int i = 0; i < WarmSamples; ++i) {
        SC_SendDataWithoutBlocking(link.Server(), record, RecordSize);
        received += RecordSize;
        link.AwaitEach(received);
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        SC_SendDataWithoutBlocking(link.Server(), record, RecordSize);
        received += RecordSize;
        link.AwaitEach(received);
        samples.push_back(MicrosecondsSince(start));
    }
    ReportLatency(state, samples);
}

void NexolinkRoundTrip(benchmark::State& state) {
    TNexolinkLink link(1);
    std::vector<double> samples;
    unsigned char reply[100];
    int length = 0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        if (CC_SendRequest(link.Client(), 7, reply, &length) != 0 || length != 4)
            state.SkipWithError("request failed");
        samples.push_back(MicrosecondsSince(start));
    }
    ReportLatency(state, samples);
}

// ---- ZeroMQ -----------------------------------------------------------------------------------------------

// A PUB socket with `count` SUB sockets, each received on a thread of its own.
class TZmqLink {
public:
    explicit TZmqLink(int count) : context_(zmq_ctx_new()), receivers_(static_cast<size_t>(count)) {
        publisher_ = zmq_socket(context_, ZMQ_PUB);
        int unlimited = 0; // no message may be dropped in the measurement
        zmq_setsockopt(publisher_, ZMQ_SNDHWM, &unlimited, sizeof unlimited);
        std::string endpoint;
        do
            endpoint = "tcp://127.0.0.1:" + std::to_string(NextPortPair());
        while (zmq_bind(publisher_, endpoint.c_str()) != 0);
        for (auto& receiver : receivers_) {
            void* subscriber = zmq_socket(context_, ZMQ_SUB);
            zmq_setsockopt(subscriber, ZMQ_RCVHWM, &unlimited, sizeof unlimited);
            zmq_setsockopt(subscriber, ZMQ_SUBSCRIBE, "", 0);
            zmq_connect(subscriber, endpoint.c_str());
            threads_.emplace_back([subscriber, &receiver] {
                char buffer[RecordsPerBlock * RecordSize];
                for (;;) {
                    int got = zmq_recv(subscriber, buffer, sizeof buffer, 0);
                    if (got < 0 || (got == 1 && buffer[0] == 'x'))
                        break;
                    receiver.bytes.fetch_add(got, std::memory_order_release);
                }
                zmq_close(subscriber);
            });
        }
        // Subscriptions take a moment to reach the publisher: probe until every subscriber hears.
        const unsigned char probe[RecordSize] = {};
        for (auto& receiver : receivers_)
            while (receiver.bytes.load() == 0) {
                zmq_send(publisher_, probe, RecordSize, 0);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (auto& receiver : receivers_)
            receiver.bytes = 0;
    }
    ~TZmqLink() {
        zmq_send(publisher_, "x", 1, 0);
        for (auto& thread : threads_)
            thread.join();
        zmq_close(publisher_);
        zmq_ctx_term(context_);
    }
    void* Publisher() { return publisher_; }
    void AwaitEach(long long bytes) {
        for (auto& receiver : receivers_)
            while (receiver.bytes.load(std::memory_order_acquire) < bytes)
                std::this_thread::yield();
    }

private:
    void* context_;
    void* publisher_;
    std::vector<TReceiver> receivers_;
    std::vector<std::thread> threads_;
};

// One message per record, or (batched) the records gathered 102 to a message as the packing does.
void ZmqPass(TZmqLink& link, long long& sent, int records, bool batched) {
    unsigned char record[RecordSize] = {1};
    unsigned char batch[RecordsPerBlock * RecordSize];
    int gathered = 0;
    for (int i = 0; i < records; ++i) {
        if (!batched) {
            zmq_send(link.Publisher(), record, RecordSize, 0);
            continue;
        }
        std::memcpy(batch + gathered * RecordSize, record, RecordSize);
        if (++gathered == RecordsPerBlock) {
            zmq_send(link.Publisher(), batch, sizeof batch, 0);
            gathered = 0;
        }
    }
    if (gathered > 0)
        zmq_send(link.Publisher(), batch, static_cast<size_t>(gathered) * RecordSize, 0);
    sent += records;
    link.AwaitEach(sent * RecordSize);
}

void ZmqThroughput(benchmark::State& state, bool batched) {
    const int clients = static_cast<int>(state.range(0));
    TZmqLink link(clients);
    long long sent = 0;
    ZmqPass(link, sent, WarmRecords, batched);
    for (auto _ : state)
        ZmqPass(link, sent, ThroughputRecords(clients), batched);
    state.SetItemsProcessed(state.iterations() * ThroughputRecords(clients) * clients);
}

void ZmqLatency(benchmark::State& state) {
    TZmqLink link(1);
    unsigned char record[RecordSize] = {2};
    std::vector<double> samples;
    long long received = 0;
    for (int i = 0; i < WarmSamples; ++i) {
        zmq_send(link.Publisher(), record, RecordSize, 0);
        received += RecordSize;
        link.AwaitEach(received);
    }
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        zmq_send(link.Publisher(), record, RecordSize, 0);
        received += RecordSize;
        link.AwaitEach(received);
        samples.push_back(MicrosecondsSince(start));
    }
    ReportLatency(state, samples);
}

void ZmqRoundTrip(benchmark::State& state) {
    void* context = zmq_ctx_new();
    void* replier = zmq_socket(context, ZMQ_REP);
    std::string endpoint;
    do
        endpoint = "tcp://127.0.0.1:" + std::to_string(NextPortPair());
    while (zmq_bind(replier, endpoint.c_str()) != 0);
    std::thread server([replier] {
        unsigned char request[16];
        while (zmq_recv(replier, request, sizeof request, 0) == 1 && request[0] != 'x') {
            unsigned char reply[4];
            std::memset(reply, request[0], 4);
            zmq_send(replier, reply, 4, 0);
        }
        zmq_send(replier, "", 0, 0);
        zmq_close(replier);
    });
    void* requester = zmq_socket(context, ZMQ_REQ);
    zmq_connect(requester, endpoint.c_str());
    std::vector<double> samples;
    unsigned char reply[100];
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const unsigned char request = 7;
        zmq_send(requester, &request, 1, 0);
        if (zmq_recv(requester, reply, sizeof reply, 0) != 4)
            state.SkipWithError("request failed");
        samples.push_back(MicrosecondsSince(start));
    }
    zmq_send(requester, "x", 1, 0);
    zmq_recv(requester, reply, sizeof reply, 0);
    server.join();
    zmq_close(requester);
    zmq_ctx_term(context);
    ReportLatency(state, samples);
}

// ---- raw TCP ----------------------------------------------------------------------------------------------

// One loopback TCP connection per client, each read on a thread of its own that only counts the bytes: the
// floor under any sender of these frames.
class TRawTcpLink {
public:
    explicit TRawTcpLink(int count) : receivers_(static_cast<size_t>(count)) {
        const int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t size = sizeof address;
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
        listen(listener, count);
        for (auto& receiver : receivers_) {
            const int client = socket(AF_INET, SOCK_STREAM, 0);
            connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address);
            const int served = accept(listener, nullptr, nullptr);
            int on = 1;
            setsockopt(served, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            senders_.push_back(served);
            threads_.emplace_back([client, &receiver] {
                char buffer[65536];
                ssize_t got;
                while ((got = read(client, buffer, sizeof buffer)) > 0)
                    receiver.bytes.fetch_add(got, std::memory_order_release);
                close(client);
            });
        }
        close(listener);
    }
    ~TRawTcpLink() {
        for (int sender : senders_)
            shutdown(sender, SHUT_RDWR);
        for (auto& thread : threads_)
            thread.join();
        for (int sender : senders_)
            close(sender);
    }
    // Writes the frame whole to every connection, in turn.
    void Send(const unsigned char* frame, size_t size) {
        for (int sender : senders_)
            for (size_t done = 0; done < size;) {
                const ssize_t wrote = write(sender, frame + done, size - done);
                if (wrote <= 0)
                    return;
                done += static_cast<size_t>(wrote);
            }
    }
    void AwaitEach(long long bytes) {
        for (auto& receiver : receivers_)
            while (receiver.bytes.load(std::memory_order_acquire) < bytes)
                std::this_thread::yield();
    }

private:
    std::vector<TReceiver> receivers_;
    std::vector<int> senders_;
    std::vector<std::thread> threads_;
};

// The records packed 102 to a frame with its length field, as the server connector sends them.
void RawTcpPass(TRawTcpLink& link, long long& sent, int records) {
    unsigned char record[RecordSize] = {1};
    unsigned char frame[4 + RecordsPerBlock * RecordSize];
    int gathered = 0;
    for (int i = 0; i < records; ++i) {
        std::memcpy(frame + 4 + gathered * RecordSize, record, RecordSize);
        if (++gathered == RecordsPerBlock) {
            const int32_t length = RecordsPerBlock * RecordSize;
            std::memcpy(frame, &length, 4);
            link.Send(frame, sizeof frame);
            gathered = 0;
        }
    }
    sent += records / RecordsPerBlock * RecordsPerBlock;
    link.AwaitEach(sent / RecordsPerBlock * (4 + RecordsPerBlock * RecordSize));
}

void RawTcpThroughput(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    TRawTcpLink link(clients);
    long long sent = 0;
    RawTcpPass(link, sent, WarmRecords);
    for (auto _ : state)
        RawTcpPass(link, sent, ThroughputRecords(clients));
    state.SetItemsProcessed(state.iterations() * ThroughputRecords(clients) * clients);
}

// Each round runs every peer once, one after the other, so that a change in the machine's load meets them
// all alike; a benchmark's name ends in "@" and its round.
void RegisterRounds(int rounds) {
    for (int round = 0; round < rounds; ++round) {
        const std::string at = "@" + std::to_string(round);
        for (int clients : {1, 8, 32}) {
            const std::string n = "/" + std::to_string(clients);
            auto throughput = [&](const std::string& name, auto function) {
                benchmark::RegisterBenchmark((name + n + at).c_str(), function)
                    ->Arg(clients)
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->MinTime(0.5);
            };
            throughput("NexolinkThroughput", NexolinkThroughput);
            throughput("ZmqThroughput", [](benchmark::State& state) { ZmqThroughput(state, false); });
            throughput("ZmqBatchedThroughput", [](benchmark::State& state) { ZmqThroughput(state, true); });
            throughput("RawTcpThroughput", RawTcpThroughput);
        }
        for (auto [name, function] : {std::pair{"NexolinkLatency", &NexolinkLatency},
                                      {"ZmqLatency", &ZmqLatency},
                                      {"NexolinkRoundTrip", &NexolinkRoundTrip},
                                      {"ZmqRoundTrip", &ZmqRoundTrip}})
            benchmark::RegisterBenchmark((std::string(name) + at).c_str(), function)
                ->Iterations(Samples)
                ->Unit(benchmark::kMicrosecond)
                ->UseRealTime();
    }
}

// Keeps every run's figures for the ratios, per benchmark and round.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string full = run.run_name.function_name;
            const std::string name = full.substr(0, full.rfind('@'));
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                figures[name].push_back(items->second);
            for (const char* counter : {"median_us", "p99_us"}) {
                auto found = run.counters.find(counter);
                if (found != run.counters.end())
                    figures[name + ":" + counter].push_back(found->second);
            }
        }
    }
    std::map<std::string, std::vector<double>> figures;
};

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The ratio of each round, its median and range, and the medians of the two figures.
void PrintRatio(const TRatioReporter& reporter, const std::string& what, const std::string& ours,
                const std::string& theirs) {
    auto a = reporter.figures.find(ours), b = reporter.figures.find(theirs);
    if (a == reporter.figures.end() || b == reporter.figures.end())
        return;
    std::vector<double> ratios;
    for (size_t round = 0; round < std::min(a->second.size(), b->second.size()); ++round)
        if (b->second[round] != 0)
            ratios.push_back(a->second[round] / b->second[round]);
    if (ratios.empty())
        return;
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf("%-52s %12.1f / %12.1f = %5.2f  [%.2f .. %.2f] over %zu rounds\n", what.c_str(),
                Median(a->second), Median(b->second), Median(ratios), *low, *high, ratios.size());
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    const char* rounds = std::getenv("NX_BENCH_ROUNDS");
    RegisterRounds(rounds && std::atoi(rounds) > 0 ? std::atoi(rounds) : 5);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nRatios: median of the rounds [lowest .. highest]\n");
    for (const char* clients : {"1", "8", "32"}) {
        const std::string ours = std::string("NexolinkThroughput/") + clients;
        const std::string suffix = std::string("/") + clients;
        const std::string label = std::string("packed, ") + clients + " client(s), records/s: ";
        PrintRatio(reporter, label + "/ ZeroMQ per record", ours, "ZmqThroughput" + suffix);
        PrintRatio(reporter, label + "/ ZeroMQ 102 a message", ours, "ZmqBatchedThroughput" + suffix);
        PrintRatio(reporter, label + "/ raw TCP", ours, "RawTcpThroughput" + suffix);
    }
    PrintRatio(reporter, "packed, Nexolink 32 clients / 8 clients", "NexolinkThroughput/32",
               "NexolinkThroughput/8");
    PrintRatio(reporter, "latency median (us) / ZeroMQ", "NexolinkLatency:median_us", "ZmqLatency:median_us");
    PrintRatio(reporter, "latency p99 (us) / ZeroMQ", "NexolinkLatency:p99_us", "ZmqLatency:p99_us");
    PrintRatio(reporter, "request round trip median (us) / ZeroMQ", "NexolinkRoundTrip:median_us",
               "ZmqRoundTrip:median_us");
    PrintRatio(reporter, "request round trip p99 (us) / ZeroMQ", "NexolinkRoundTrip:p99_us",
               "ZmqRoundTrip:p99_us");
    benchmark::Shutdown();
    return 0;
}
