// The event socket's state, shared by both platforms: starting the event thread, the close handshake with
// it and the calls forwarded to the connection are common; each platform's Eventsocket.cpp adds the OS
// part (the connect, the wait for the socket's events or for Close(), the wake-up) over its
// sockets::TEventHandles.
#pragma once

#include "Eventsocket.h"

#include "Sockethelpers.h"
#include "Tcpconnection.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct TEventSocket::TImpl : sockets::TEventHandles {
    THandlers handlers;
    std::unique_ptr<TTcpConnection> connection;
    std::atomic<bool> connected{false};
    bool dropRequested = false; // event thread only
    bool closedInside = false;  // closed from inside an event: run no further event
    std::thread events;
    std::mutex startLock; // held while `events` is assigned, which the event thread reads
    std::mutex finishedLock;
    std::condition_variable finishedSignal;
    bool finished = false;

    // The platform's part.
    // Opens the socket and the wake-up and starts connecting to address; false (nothing left open) if
    // that fails at once.
    bool Connect(const sockaddr_in& address);
    // The event thread's work: waits for the connect, then runs the events until the connection ends
    // (then disconnects) or Close() wakes it (Close() disconnects then).
    void Serve();
    // Wakes the event thread for Close().
    void Wake();
    // Closes the socket if it never connected (a connected one belongs to `connection`).
    void ClosePending();
    // Closes the wake-up.
    void CloseWake();

    // Both platforms'.
    void Run();
    // Close() on the event thread, inside an event.
    void CloseInside();
    // Waits for the event thread to finish, running whileWaiting meanwhile if given.
    void AwaitFinished(const std::function<void()>& whileWaiting);
    void Disconnect();
};
