// What both platforms' event sockets share: the event thread's start and end, the close handshake with
// it (also from inside an event) and the calls forwarded to the connection.
#include "Eventsocketimpl.h"

#include "Tracesink.h"

// Runs one connection's events on a thread that shares the state object with the socket, so the
// state outlives a socket destroyed during an event. StartConnect resolves, connects and starts
// that thread, which serves the events and then marks itself finished. Close wakes the thread,
// waits for it and joins it before releasing the handles; on the event thread itself it detaches
// and releases at once.
TEventSocket::TEventSocket(THandlers handlers) : impl_(std::make_shared<TImpl>()) {
    impl_->handlers = std::move(handlers);
}

TEventSocket::~TEventSocket() {
    Close();
}

bool TEventSocket::StartConnect(const char* host, int port) {
    // A thread that has ended still counts as joinable, so a new connect needs Close first.
    if (impl_->events.joinable())
        return false;
    sockaddr_in address{};
    if (!sockets::Resolve(host, port, address) || !impl_->Connect(address))
        return false;
    impl_->finished = false;
    impl_->dropRequested = false;
    // Held until `events` is assigned. Run passes the same lock before serving, so a Close inside
    // the very first event already finds the thread's id there.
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
    impl_->Wake();
    impl_->AwaitFinished(whileWaiting);
    impl_->events.join();
    impl_->ClosePending();
    impl_->CloseWake();
    // Serve has already disconnected if the connection ended by itself; the flag keeps
    // onDisconnect from running twice.
    if (impl_->connected)
        impl_->Disconnect();
}

void TEventSocket::TImpl::Run() {
    { std::lock_guard started(startLock); }
    Serve();
    std::lock_guard guard(finishedLock);
    finished = true;
    finishedSignal.notify_all();
}

void TEventSocket::TImpl::CloseInside() {
    closedInside = true;
    // A thread cannot join itself. Detached, `events` is no longer joinable, so a later Close,
    // such as the destructor's, returns at once.
    events.detach();
    ClosePending();
    if (connected)
        Disconnect();
    CloseWake();
}

void TEventSocket::TImpl::AwaitFinished(const std::function<void()>& whileWaiting) {
    std::unique_lock lock(finishedLock);
    while (!finished) {
        if (!whileWaiting) {
            finishedSignal.wait(lock);
            continue;
        }
        // The callback runs unlocked, so that Run can set `finished` meanwhile.
        lock.unlock();
        whileWaiting();
        lock.lock();
        finishedSignal.wait_for(lock, std::chrono::milliseconds(10));
    }
}

void TEventSocket::TImpl::Disconnect() {
    // Cleared before the handler runs: inside onDisconnect, Connected is false and Send returns
    // Failed.
    connected = false;
    connection.reset();
    handlers.onDisconnect();
}
