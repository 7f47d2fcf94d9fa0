// The listener's state, shared by both platforms: the accepting thread and what it does on an accepted
// connection or for want of descriptors are common; each platform's Tcplistener.cpp adds the OS part (the
// listening socket, the wait for a connection or for Close(), the wake-up) over its sockets::TListenHandles.
#pragma once

#include "Tcplistener.h"

#include "Sockethelpers.h"

#include <atomic>
#include <thread>

struct TTcpListener::TImpl : sockets::TListenHandles {
    TAcceptHandler onAccept;
    std::atomic<int> port{0};
    std::thread acceptor;
    bool exhausted = false; // accepting thread only: accepting fails for want of descriptors

    // The platform's part.
    // Binds and listens on port, and sets `port` to the one bound; false (all released) if that fails.
    bool Listen(int listenPort);
    // The accepting thread: waits for connections until Close() wakes it.
    void Run();
    // Waits up to timeoutMs for Close(); true if it came.
    bool StopRequested(int timeoutMs) const;
    // Wakes the accepting thread for Close().
    void Wake();
    // Closes the handles once the accepting thread has ended.
    void Release();

    // Both platforms'.
    // Hands an accepted connection to the handler; it ends an episode of exhaustion.
    void Accepted(sockets::TNative accepted) noexcept;
    // Accepting failed for want of descriptors: the first failure of an episode is traced, then the
    // thread waits BackOffMs. True if Close() came meanwhile.
    bool BackOff();
};
