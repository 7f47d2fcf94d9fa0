// A TCP listener on all local addresses with an accepting thread of its own.
//
// Every accepted connection is handed to the accept handler on the accepting thread, one at a time. No
// exception leaves the accepting thread.
#pragma once

#include "Tcpconnection.h"

#include <functional>
#include <memory>

class TTcpListener {
public:
    using TAcceptHandler = std::function<void(std::unique_ptr<TTcpConnection>)>;

    explicit TTcpListener(TAcceptHandler onAccept);
    ~TTcpListener(); // closes
    TTcpListener(const TTcpListener&) = delete;
    TTcpListener& operator=(const TTcpListener&) = delete;

    // Listens on port (0: one the system chooses) with address reuse and starts accepting; false if the
    // port cannot be bound. Opening an open listener does nothing and succeeds.
    bool Open(int port);
    // Stops accepting and waits for the accepting thread (and so for the handler it may be in).
    void Close();
    bool Active() const;
    // The port listened on, 0 when closed.
    int Port() const;

private:
    // Out of descriptors (or socket memory), the accepting thread waits this long before it tries again;
    // the listener stays open and the waiting connections are accepted once descriptors are free.
    static constexpr int BackOffMs = 100;
    // The lines of the accepting thread: the first failure of an episode of exhaustion, and an error of
    // the accept handler, which ends that connection only.
    static void ReportExhausted(int port);
    // Called inside a catch block.
    static void ReportHandlerError(int port);

    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
