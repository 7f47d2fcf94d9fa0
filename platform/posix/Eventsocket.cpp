// The event-driven client socket on Linux: a non-blocking connect, then an event thread that polls the
// socket and an eventfd that Close() signals, and runs the events one at a time.
#include "Eventsocket.h"

#include "Tracesink.h"

#include "Sockethelpers.h"
#include "Tcpconnection.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <sys/eventfd.h>
#include <thread>

struct TEventSocket::TImpl {
    THandlers handlers;
    int wakeFd = -1;
    int pendingFd = -1;    // the socket while connecting
    int connectionFd = -1; // the socket, for polling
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
        if (AwaitConnect())
            Serve();
        std::lock_guard guard(finishedLock);
        finished = true;
        finishedSignal.notify_all();
    }

    // Waits for the connect to complete; false if it failed or Close() came first.
    bool AwaitConnect() {
        pollfd entries[2] = {{pendingFd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
        if (sockets::PollRetrying(entries, 2, TDeadline(-1)) < 0 || entries[1].revents)
            return false;
        int error = 0;
        socklen_t size = sizeof error;
        if (getsockopt(pendingFd, SOL_SOCKET, SO_ERROR, &error, &size) < 0 || error != 0)
            return false;
        connection = std::make_unique<TTcpConnection>(pendingFd);
        pendingFd = -1;
        connected = true;
        handlers.onConnect();
        return !closedInside;
    }

    void Serve() {
        pollfd entries[2] = {{-1, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        while (!dropRequested && connection->Connected()) {
            entries[0].fd = connectionFd;
            if (sockets::PollRetrying(entries, 2, TDeadline(-1)) < 0 || entries[1].revents)
                return; // Close() delivers the disconnect
            if (entries[0].revents & POLLIN) {
                handlers.onRead();
                if (closedInside)
                    return;
            } else if (entries[0].revents & (POLLERR | POLLHUP | POLLNVAL))
                break;
        }
        Disconnect();
    }

    // Close() on the event thread, inside an event.
    void CloseInside() {
        closedInside = true;
        events.detach();
        if (pendingFd >= 0)
            close(pendingFd);
        pendingFd = connectionFd = -1;
        if (connected)
            Disconnect();
        close(wakeFd);
        wakeFd = -1;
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
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if ((result < 0 && errno != EINPROGRESS) || wake < 0) {
        close(fd);
        if (wake >= 0)
            close(wake);
        return false;
    }
    impl_->pendingFd = impl_->connectionFd = fd;
    impl_->wakeFd = wake;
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
    const uint64_t one = 1;
    while (write(impl_->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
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
    if (impl_->pendingFd >= 0)
        close(impl_->pendingFd);
    impl_->pendingFd = impl_->connectionFd = -1;
    close(impl_->wakeFd);
    impl_->wakeFd = -1;
    if (impl_->connected)
        impl_->Disconnect();
}
