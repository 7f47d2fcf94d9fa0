// A connected TCP socket with the blocking operations of the connection layer, each bounded by a time-out,
// and the non-blocking ones of the event-driven data connection.
//
// The socket itself is non-blocking; the blocking operations wait with poll/select for their time-out.
// Shutdown() may be called from any thread: it wakes and fails whatever the owner is waiting for, while
// the socket stays open (and its number unused by others) until the object is destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class TTcpConnection {
public:
    // Results of ReceiveNow besides a byte count (0 means the peer has closed).
    enum { WouldBlock = -1, Failed = -2 };

    // Takes over a connected native socket: sets it non-blocking and without send delay.
    explicit TTcpConnection(std::intptr_t nativeSocket);
    ~TTcpConnection();
    TTcpConnection(const TTcpConnection&) = delete;
    TTcpConnection& operator=(const TTcpConnection&) = delete;

    // Connects to host (a name or dotted address) and port; null if that fails.
    static std::unique_ptr<TTcpConnection> Connect(const char* host, int port);

    // False once the connection is known to be closed: by the peer, an error, or Shutdown().
    bool Connected() const { return connected_.load(); }
    // True as soon as bytes can be read or the peer has closed; false after timeoutMs.
    bool WaitForData(int timeoutMs);
    // Reads exactly count bytes, in as many parts as they come, within timeoutMs in all.
    bool ReadExact(void* buffer, int count, int timeoutMs);
    // Waits up to timeoutMs, then reads once: the byte count, 0 if the peer has closed, -1 on failure.
    int ReadOnce(void* buffer, int count, int timeoutMs);
    // Writes all count bytes within timeoutMs; a write of 0 bytes succeeds at once.
    bool WriteAll(const void* data, int count, int timeoutMs);

    // Bytes that can be read now without waiting.
    int BytesReadable() const;
    // Reads what is there, up to count bytes, without waiting: the count, 0 closed, WouldBlock or Failed.
    int ReceiveNow(void* buffer, int count);
    // Sends what fits now, without waiting: the count sent, or Failed.
    int SendNow(const void* data, int count);

    // Ends both directions; any thread.
    void Shutdown();

private:
    std::intptr_t socket_;
    std::atomic<bool> connected_{true};
};
