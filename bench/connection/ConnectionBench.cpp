// The connection layer against ZeroMQ over TCP on loopback, with the same 40-byte records:
//   throughput   packed records (SC_SendDataWithBlocking) to 1 and 8 active clients, against PUB/SUB;
//                records per second received by all clients together;
//   latency      one direct record (SC_SendDataWithoutBlocking) until the data handler runs, against
//                PUB/SUB, median and 99th percentile over 10,000 records sent one at a time;
//   round trip   one CC_SendRequest with a 4-byte reply, against REQ/REP.
// Prints the figures of each and the ratios at the end.
#include "nexolink.h"

#include <benchmark/benchmark.h>
#include <zmq.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int RecordSize = 40;
constexpr int RecordsPerBlock = 4092 / RecordSize; // 102
constexpr int ThroughputRecords = RecordsPerBlock * 20000;
constexpr int Samples = 10'000;
constexpr unsigned char WhoAmI = 1;
using Clock = std::chrono::steady_clock;

int NextPortPair() {
    static int next = 30000 + static_cast<int>(std::random_device{}() % 20000);
    next += 20;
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
    explicit TNexolinkLink(int count) : port_(NextPortPair()), receivers_(static_cast<size_t>(count)) {
        server_ = SC_CreateConnector(port_, &Answer, nullptr, 0);
        SC_OpenConnector(server_);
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

void NexolinkThroughput(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    TNexolinkLink link(clients);
    unsigned char record[RecordSize] = {1};
    long long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < ThroughputRecords; ++i)
            SC_SendDataWithBlocking(link.Server(), record, RecordSize);
        sent += ThroughputRecords;
        // Every full block but the one still pending has gone out.
        link.AwaitEach((sent - RecordsPerBlock) * RecordSize);
    }
    state.SetItemsProcessed(state.iterations() * ThroughputRecords * clients);
}

void NexolinkLatency(benchmark::State& state) {
    TNexolinkLink link(1);
    unsigned char record[RecordSize] = {2};
    std::vector<double> samples;
    long long received = 0;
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
        const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(NextPortPair());
        publisher_ = zmq_socket(context_, ZMQ_PUB);
        int unlimited = 0; // no message may be dropped in the measurement
        zmq_setsockopt(publisher_, ZMQ_SNDHWM, &unlimited, sizeof unlimited);
        zmq_bind(publisher_, endpoint.c_str());
        for (auto& receiver : receivers_) {
            void* subscriber = zmq_socket(context_, ZMQ_SUB);
            zmq_setsockopt(subscriber, ZMQ_RCVHWM, &unlimited, sizeof unlimited);
            zmq_setsockopt(subscriber, ZMQ_SUBSCRIBE, "", 0);
            zmq_connect(subscriber, endpoint.c_str());
            threads_.emplace_back([subscriber, &receiver] {
                char buffer[256];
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

void ZmqThroughput(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    TZmqLink link(clients);
    unsigned char record[RecordSize] = {1};
    long long sent = 0;
    for (auto _ : state) {
        for (int i = 0; i < ThroughputRecords; ++i)
            zmq_send(link.Publisher(), record, RecordSize, 0);
        sent += ThroughputRecords;
        link.AwaitEach(sent * RecordSize);
    }
    state.SetItemsProcessed(state.iterations() * ThroughputRecords * clients);
}

void ZmqLatency(benchmark::State& state) {
    TZmqLink link(1);
    unsigned char record[RecordSize] = {2};
    std::vector<double> samples;
    long long received = 0;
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
    const std::string endpoint = "tcp://127.0.0.1:" + std::to_string(NextPortPair());
    void* replier = zmq_socket(context, ZMQ_REP);
    zmq_bind(replier, endpoint.c_str());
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

BENCHMARK(NexolinkThroughput)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(ZmqThroughput)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(NexolinkLatency)->Iterations(Samples)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ZmqLatency)->Iterations(Samples)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(NexolinkRoundTrip)->Iterations(Samples)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(ZmqRoundTrip)->Iterations(Samples)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Keeps every run's figures for the ratios.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.benchmark_name();
            auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                figures[name] = items->second;
            for (const char* counter : {"median_us", "p99_us"}) {
                auto found = run.counters.find(counter);
                if (found != run.counters.end())
                    figures[name + ":" + counter] = found->second;
            }
        }
    }
    std::map<std::string, double> figures;
};

void PrintRatio(const TRatioReporter& reporter, const char* what, const std::string& ours,
                const std::string& theirs) {
    auto a = reporter.figures.find(ours), b = reporter.figures.find(theirs);
    if (a == reporter.figures.end() || b == reporter.figures.end() || b->second == 0)
        return;
    std::printf("%-44s %12.1f / %12.1f = %.2f\n", what, a->second, b->second, a->second / b->second);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nNexolink / ZeroMQ\n");
    PrintRatio(reporter, "packed throughput, 1 client (records/s)",
               "NexolinkThroughput/1/min_time:2.000/real_time", "ZmqThroughput/1/min_time:2.000/real_time");
    PrintRatio(reporter, "packed throughput, 8 clients (records/s)",
               "NexolinkThroughput/8/min_time:2.000/real_time", "ZmqThroughput/8/min_time:2.000/real_time");
    const std::string latency = "/iterations:10000/real_time";
    PrintRatio(reporter, "latency median (us)", "NexolinkLatency" + latency + ":median_us",
               "ZmqLatency" + latency + ":median_us");
    PrintRatio(reporter, "latency p99 (us)", "NexolinkLatency" + latency + ":p99_us",
               "ZmqLatency" + latency + ":p99_us");
    PrintRatio(reporter, "request round trip median (us)", "NexolinkRoundTrip" + latency + ":median_us",
               "ZmqRoundTrip" + latency + ":median_us");
    PrintRatio(reporter, "request round trip p99 (us)", "NexolinkRoundTrip" + latency + ":p99_us",
               "ZmqRoundTrip" + latency + ":p99_us");
    benchmark::Shutdown();
    return 0;
}
