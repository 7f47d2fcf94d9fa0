// Host sides of the connectors as the suite's programs provide them: a request handler and a data handler
// that record every call, with the thread it came on, for the tests to wait for and look at.
#pragma once

#include "Peer.h"
#include "nexolink.h"

#include <functional>
#include <thread>

// The tests of host errors throw C++ exceptions from the host functions. On Windows such an exception cannot
// unwind from the test program through the DLL's frames (each module links its own static run-time), and a
// real host there does not throw through a C callback: those tests are POSIX-only.
#if defined(_WIN32)
#define NX_POSIX_ONLY_HOST_ERRORS() GTEST_SKIP() << "host errors as C++ exceptions: POSIX only"
#else
#define NX_POSIX_ONLY_HOST_ERRORS() (void)0
#endif

namespace hosts {

using peer::Bytes;

struct TRequestCall {
    int clientId;
    Bytes request;
    std::thread::id thread;
};

// The server's host: answers requests through `answer` (nothing set: an empty reply).
struct TServerHost {
    std::mutex lock;
    std::condition_variable signal;
    std::vector<TRequestCall> calls;
    std::function<Bytes(int clientId, unsigned char request)> answer;
    // Runs inside the handler, on the request thread, before the answer (e.g. to call back an export).
    std::function<void(int clientId, unsigned char request)> inside;
    // If set, the reply length the handler claims, whatever the answer's size.
    std::function<int()> claimedLength;

    static void NX_CALL Handler(int clientId, void* hostData, const unsigned char* request, int requestLength,
                                unsigned char* reply, int* replyLength) {
        auto* host = static_cast<TServerHost*>(hostData);
        if (host->inside)
            host->inside(clientId, request[0]);
        Bytes answer = host->answer ? host->answer(clientId, request[0]) : Bytes{};
        std::copy(answer.begin(), answer.end(), reply);
        *replyLength = host->claimedLength ? host->claimedLength() : static_cast<int>(answer.size());
        std::lock_guard guard(host->lock);
        host->calls.push_back(
            {clientId, Bytes(request, request + requestLength), std::this_thread::get_id()});
        host->signal.notify_all();
    }

    // Waits until `count` calls with this request byte were made; the calls made with it.
    std::vector<TRequestCall> WaitFor(unsigned char request, size_t count, int timeoutMs = peer::HangMs) {
        std::vector<TRequestCall> found;
        peer::WaitUntil(lock, signal, timeoutMs, [&] {
            found.clear();
            for (const auto& call : calls)
                if (call.request == Bytes{request})
                    found.push_back(call);
            return found.size() >= count;
        });
        return found;
    }
    size_t Count(unsigned char request) {
        std::lock_guard guard(lock);
        return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
                                                 [&](const auto& c) { return c.request == Bytes{request}; }));
    }
};

struct TRecord {
    Bytes bytes;
    std::thread::id thread;
};

// The client's host: keeps every record that the data handler receives.
struct TClientHost {
    std::mutex lock;
    std::condition_variable signal;
    std::vector<TRecord> records;
    std::function<void(const Bytes&)> inside; // runs inside the data handler

    static void NX_CALL Handler(void* hostData, const unsigned char* record, int length) {
        auto* host = static_cast<TClientHost*>(hostData);
        Bytes bytes(record, record + length);
        if (host->inside)
            host->inside(bytes);
        std::lock_guard guard(host->lock);
        host->records.push_back({std::move(bytes), std::this_thread::get_id()});
        host->signal.notify_all();
    }

    std::vector<TRecord> WaitFor(size_t count, int timeoutMs = peer::HangMs) {
        std::vector<TRecord> copy;
        peer::WaitUntil(lock, signal, timeoutMs, [&] { return records.size() >= count; });
        std::lock_guard guard(lock);
        return records;
    }
    size_t Count() {
        std::lock_guard guard(lock);
        return records.size();
    }
};

inline const Bytes DropNotice{51, 1, 0};

} // namespace hosts
