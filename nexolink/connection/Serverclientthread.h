// TServerClientThread: a thread bound to one accepted connection of a listener. Before its work it reports
// its start, after the work it closes the connection and reports its end, both on the thread itself.
#pragma once

#include "Tcpconnection.h"
#include "Thread.h"

#include <functional>
#include <memory>
#include <mutex>

class TServerClientThread : public TThread {
public:
    using TNotice = std::function<void(TServerClientThread&)>;

    TServerClientThread(std::unique_ptr<TTcpConnection> connection, TNotice onStart, TNotice onEnd);

    TTcpConnection& Connection() { return *connection_; }
    // Closes the connection from any thread; the thread's waits on it end at once.
    void Shutdown();

protected:
    // The work on the connection.
    virtual void ClientExecute() = 0;

private:
    void Execute() override;

    // Released when the thread ends, so that a thread its owner no longer waits for holds no socket
    // beyond its life; the lock keeps Shutdown() from other threads off a released connection.
    std::mutex connectionLock_;
    std::unique_ptr<TTcpConnection> connection_;
    TNotice onStart_;
    TNotice onEnd_;
};
