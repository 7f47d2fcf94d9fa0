// Helpers of the connection tests: free port pairs, a raw TCP peer built on the platform's sockets, and
// waiting for something that other threads produce.
#pragma once

#include "Tcpconnection.h"
#include "Tcplistener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

namespace peer {

using Bytes = std::vector<unsigned char>;

// A request port P whose data port P + 10 is free as well; different in every call and every process.
inline int FreePortPair() {
    // A random start keeps parallel test programs apart; probing skips ports in use.
    static int next = 21000 + static_cast<int>(std::random_device{}() % 30000);
    for (int tries = 0; tries < 500; ++tries) {
        const int port = next;
        next += 1;
        if (next > 60000)
            next = 21000;
        TTcpListener request([](std::unique_ptr<TTcpConnection>) {});
        TTcpListener data([](std::unique_ptr<TTcpConnection>) {});
        if (request.Open(port) && data.Open(port + 10))
            return port;
    }
    ADD_FAILURE() << "no free port pair";
    return 0;
}

// The ceiling of every wait for something that must happen: long enough for a loaded two-core machine
// under a sanitizer, so that only a hang reaches it.
constexpr int HangMs = 30000;

inline Bytes Int32(int32_t value) {
    Bytes bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

inline int32_t ToInt32(const Bytes& bytes, size_t at = 0) {
    int32_t value;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

inline Bytes Frame(const Bytes& payload) {
    Bytes frame = Int32(static_cast<int32_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

inline Bytes Pattern(size_t length, unsigned char seed) {
    Bytes bytes(length);
    for (size_t i = 0; i < length; ++i)
        bytes[i] = static_cast<unsigned char>(seed + i * 7);
    return bytes;
}

// Waits until done() holds, up to timeoutMs; the condition is checked under `lock`.
template <typename Done>
bool WaitUntil(std::mutex& lock, std::condition_variable& signal, int timeoutMs, Done done) {
    std::unique_lock guard(lock);
    return signal.wait_for(guard, std::chrono::milliseconds(timeoutMs), done);
}

// A raw socket client or accepted connection, byte for byte.
class TRaw {
public:
    explicit TRaw(std::unique_ptr<TTcpConnection> connection) : connection_(std::move(connection)) {}
    static TRaw Connect(int port) { return TRaw(TTcpConnection::Connect("127.0.0.1", port)); }

    bool Valid() const { return connection_ != nullptr; }
    TTcpConnection& Connection() { return *connection_; }

    void Write(const Bytes& bytes) {
        ASSERT_TRUE(connection_->WriteAll(bytes.data(), static_cast<int>(bytes.size()), HangMs));
    }
    // Exactly count bytes within timeoutMs; empty on failure.
    Bytes Read(int count, int timeoutMs = HangMs) {
        Bytes bytes(static_cast<size_t>(count));
        if (count > 0 && !connection_->ReadExact(bytes.data(), count, timeoutMs))
            return {};
        return bytes;
    }
    // True if nothing at all arrives within timeoutMs.
    bool Silent(int timeoutMs) { return !connection_->WaitForData(timeoutMs); }
    // True if the peer closes within timeoutMs (bytes that still arrive are skipped).
    bool ClosedByPeer(int timeoutMs = HangMs) {
        unsigned char skip[512];
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            if (!connection_->WaitForData(50))
                continue;
            int got = connection_->ReceiveNow(skip, sizeof skip);
            if (got == 0 || got == TTcpConnection::Failed)
                return true;
        }
        return false;
    }
    void Close() { connection_.reset(); }

private:
    std::unique_ptr<TTcpConnection> connection_;
};

// A raw server on a port pair: collects the connections accepted on each port.
class TRawServer {
public:
    TRawServer() : port_(FreePortPair()) {
        request_ =
            std::make_unique<TTcpListener>([this](auto c) { Keep(requestConnections_, std::move(c)); });
        data_ = std::make_unique<TTcpListener>([this](auto c) { Keep(dataConnections_, std::move(c)); });
        EXPECT_TRUE(request_->Open(port_));
        EXPECT_TRUE(data_->Open(port_ + 10));
    }
    ~TRawServer() {
        request_->Close();
        data_->Close();
    }
    int Port() const { return port_; }

    // The next accepted connection on each port, or an invalid one after timeoutMs.
    TRaw AcceptRequest(int timeoutMs = HangMs) { return Take(requestConnections_, timeoutMs); }
    TRaw AcceptData(int timeoutMs = HangMs) { return Take(dataConnections_, timeoutMs); }

private:
    using TList = std::deque<std::unique_ptr<TTcpConnection>>;
    void Keep(TList& list, std::unique_ptr<TTcpConnection> connection) {
        std::lock_guard guard(lock_);
        list.push_back(std::move(connection));
        signal_.notify_all();
    }
    TRaw Take(TList& list, int timeoutMs) {
        std::unique_lock guard(lock_);
        if (!signal_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return !list.empty(); }))
            return TRaw(nullptr);
        auto connection = std::move(list.front());
        list.pop_front();
        return TRaw(std::move(connection));
    }

    int port_;
    std::mutex lock_;
    std::condition_variable signal_;
    TList requestConnections_;
    TList dataConnections_;
    std::unique_ptr<TTcpListener> request_;
    std::unique_ptr<TTcpListener> data_;
};

} // namespace peer
