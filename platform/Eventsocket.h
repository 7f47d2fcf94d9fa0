// An event-driven TCP client socket: connecting starts at once and returns; the connect, read and
// disconnect events then run one at a time on an event thread of the socket's own.
#pragma once

#include <functional>
#include <memory>

class TEventSocket {
public:
    struct THandlers {
        std::function<void()> onConnect;    // the connection stands
        std::function<void()> onRead;       // bytes can be read (or the peer has closed)
        std::function<void()> onDisconnect; // the connection is closed, by either side
    };

    explicit TEventSocket(THandlers handlers);
    ~TEventSocket(); // closes
    TEventSocket(const TEventSocket&) = delete;
    TEventSocket& operator=(const TEventSocket&) = delete;

    // Resolves host and starts connecting to host:port; false if that fails at once. A connection that
    // fails later delivers no event.
    bool StartConnect(const char* host, int port);
    bool Connected() const;

    // On the event thread, inside the events: see TTcpConnection.
    int BytesReadable() const;
    int ReceiveNow(void* buffer, int count);
    int Send(const void* data, int count);
    // On the event thread: closes the connection once the current event returns; onDisconnect follows.
    void Drop();

    // Stops the event thread and closes the connection; if it was connected, onDisconnect runs inside
    // this call. whileWaiting, if given, runs repeatedly while the event thread is still finishing an
    // event (the caller may have to serve that event, as the main thread serves synchronised calls).
    // Called from inside an event, on the event thread itself, it closes at once and the event thread ends
    // as soon as that event returns, without running any further event.
    void Close(const std::function<void()>& whileWaiting = {});

private:
    struct TImpl;
    // Shared with the event thread, which may outlive the socket when it was closed from inside an event.
    std::shared_ptr<TImpl> impl_;
};
