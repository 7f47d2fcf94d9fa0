// The event-driven client socket on Windows: the socket's network events (connect, read, close) are
// selected onto an event, and the event thread waits for it or for Close()'s stop event.
#include "Eventsocket.h"

#include "Tracesink.h"

#include "Sockethelpers.h"
#include "Tcpconnection.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

struct TEventSocket::TImpl {
    THandlers handlers;
    SOCKET pending = INVALID_SOCKET; // the socket while connecting
    SOCKET native = INVALID_SOCKET;
    WSAEVENT socketEvent = WSA_INVALID_EVENT;
    WSAEVENT stopEvent = WSA_INVALID_EVENT;
    std::unique_ptr<TTcpConnection> connection;
    std::atomic<bool> connected{false};
    bool dropRequested = false; // event thread only
    bool closedInside = false;  // closed from inside an event: run no further event
    std::thread events;
    std::mutex startLock; // held while `events` is assigned, which the event thread reads
    std::mutex finishedLock;
    std::condition_variable finishedSignal;
    bool finished = false;

    void Run() {
        { std::lock_guard started(startLock); }
        Serve();
        std::lock_guard guard(finishedLock);
        finished = true;
        finishedSignal.notify_all();
    }

    void Serve() {
        WSAEVENT waitOn[2] = {stopEvent, socketEvent};
        for (;;) {
            if (WSAWaitForMultipleEvents(2, waitOn, FALSE, WSA_INFINITE, FALSE) != WSA_WAIT_EVENT_0 + 1)
                return; // stopped: Close() delivers the disconnect
            WSANETWORKEVENTS happened{};
            if (WSAEnumNetworkEvents(native, socketEvent, &happened) != 0)
                break;
            if (happened.lNetworkEvents & FD_CONNECT) {
                if (happened.iErrorCode[FD_CONNECT_BIT] != 0)
                    return; // the connect failed: no event
                connection = std::make_unique<TTcpConnection>(static_cast<std::intptr_t>(pending));
                pending = INVALID_SOCKET;
                connected = true;
                handlers.onConnect();
                if (closedInside)
                    return;
            }
            if (!connection)
                continue;
            if (happened.lNetworkEvents & FD_READ) {
                handlers.onRead();
                if (closedInside)
                    return;
            }
            if (happened.lNetworkEvents & FD_CLOSE) {
                // What the peer sent before closing is read first.
                while (!dropRequested && connection->Connected() && connection->BytesReadable() > 0) {
                    handlers.onRead();
                    if (closedInside)
                        return;
                }
                break;
            }
            if (dropRequested || !connection->Connected())
                break;
        }
        if (connection)
            Disconnect();
    }

    // Close() on the event thread, inside an event.
    void CloseInside() {
        closedInside = true;
        events.detach();
        if (pending != INVALID_SOCKET)
            closesocket(pending);
        pending = INVALID_SOCKET;
        if (connected)
            Disconnect();
        WSACloseEvent(socketEvent);
        WSACloseEvent(stopEvent);
        socketEvent = stopEvent = WSA_INVALID_EVENT;
    }

    void Disconnect() {
        connected = false;
        connection.reset();
        handlers.onDisconnect();
    }
};

TEventSocket::TEventSocket(THandlers handlers) : impl_(std::make_shared<TImpl>()) {
    impl_->handlers = std::move(handlers);
}

TEventSocket::~TEventSocket() {
    Close();
}

bool TEventSocket::StartConnect(const char* host, int port) {
    if (impl_->events.joinable())
        return false;
    sockaddr_in address{};
    if (!sockets::Resolve(host, port, address))
        return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    WSAEVENT socketEvent = WSACreateEvent();
    WSAEVENT stopEvent = WSACreateEvent();
    bool started = socketEvent != WSA_INVALID_EVENT && stopEvent != WSA_INVALID_EVENT &&
                   WSAEventSelect(s, socketEvent, FD_CONNECT | FD_READ | FD_CLOSE) == 0;
    if (started && connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        started = WSAGetLastError() == WSAEWOULDBLOCK;
    if (!started) {
        closesocket(s);
        if (socketEvent != WSA_INVALID_EVENT)
            WSACloseEvent(socketEvent);
        if (stopEvent != WSA_INVALID_EVENT)
            WSACloseEvent(stopEvent);
        return false;
    }
    impl_->pending = impl_->native = s;
    impl_->socketEvent = socketEvent;
    impl_->stopEvent = stopEvent;
    impl_->finished = false;
    impl_->dropRequested = false;
    std::lock_guard assigning(impl_->startLock);
    impl_->events = std::thread([impl = impl_] {
        try {
            impl->Run();
        } catch (...) {
            // No exception leaves the event thread: it would end the host's process.
            TraceSinkWrite("TEventSocket: Необработанная ошибка, поток событий завершен");
        }
    });
    return true;
}

bool TEventSocket::Connected() const {
    return impl_->connected;
}

int TEventSocket::BytesReadable() const {
    return impl_->connection ? impl_->connection->BytesReadable() : 0;
}

int TEventSocket::ReceiveNow(void* buffer, int count) {
    return impl_->connection ? impl_->connection->ReceiveNow(buffer, count) : TTcpConnection::Failed;
}

int TEventSocket::Send(const void* data, int count) {
    return impl_->connection ? impl_->connection->SendNow(data, count) : TTcpConnection::Failed;
}

void TEventSocket::Drop() {
    impl_->dropRequested = true;
}

void TEventSocket::Close(const std::function<void()>& whileWaiting) {
    if (!impl_->events.joinable())
        return;
    if (impl_->events.get_id() == std::this_thread::get_id()) {
        impl_->CloseInside();
        return;
    }
    WSASetEvent(impl_->stopEvent);
    {
        std::unique_lock lock(impl_->finishedLock);
        while (!impl_->finished) {
            if (!whileWaiting) {
                impl_->finishedSignal.wait(lock);
                continue;
            }
            lock.unlock();
            whileWaiting();
            lock.lock();
            impl_->finishedSignal.wait_for(lock, std::chrono::milliseconds(10));
        }
    }
    impl_->events.join();
    if (impl_->pending != INVALID_SOCKET)
        closesocket(impl_->pending);
    impl_->pending = impl_->native = INVALID_SOCKET;
    WSACloseEvent(impl_->socketEvent);
    WSACloseEvent(impl_->stopEvent);
    if (impl_->connected)
        impl_->Disconnect();
}
