#include "Tcpconnection.h"

#include "Sockethelpers.h"

#include <sys/ioctl.h>

namespace {

// Waits until the socket is readable (or closed) or writable; false on time-out or error.
bool WaitFor(int fd, short events, const TDeadline& deadline) {
    pollfd entry{fd, events, 0};
    return sockets::PollRetrying(&entry, 1, deadline) > 0;
}

bool Retry() {
    return errno == EINTR;
}

bool WouldBlockNow() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

} // namespace

TTcpConnection::TTcpConnection(std::intptr_t nativeSocket) : socket_(nativeSocket) {
    sockets::MakeNonBlocking(static_cast<int>(socket_));
    sockets::DisableSendDelay(static_cast<int>(socket_));
}

TTcpConnection::~TTcpConnection() {
    close(static_cast<int>(socket_));
}

std::unique_ptr<TTcpConnection> TTcpConnection::Connect(const char* host, int port) {
    sockaddr_in address{};
    if (!sockets::Resolve(host, port, address))
        return nullptr;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result < 0 && Retry());
    if (result < 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<TTcpConnection>(fd);
}

bool TTcpConnection::WaitForData(int timeoutMs) {
    pollfd entry{static_cast<int>(socket_), POLLIN, 0};
    return sockets::PollRetrying(&entry, 1, TDeadline(timeoutMs)) > 0;
}

bool TTcpConnection::ReadExact(void* buffer, int count, int timeoutMs) {
    auto* bytes = static_cast<char*>(buffer);
    TDeadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        ssize_t got = recv(static_cast<int>(socket_), bytes + done, static_cast<size_t>(count - done), 0);
        if (got > 0) {
            done += static_cast<int>(got);
            continue;
        }
        if (got == 0 || !(Retry() || WouldBlockNow())) {
            connected_ = false;
            return false;
        }
        if (WouldBlockNow() && !WaitFor(static_cast<int>(socket_), POLLIN, deadline))
            return false;
    }
    return true;
}

int TTcpConnection::ReadOnce(void* buffer, int count, int timeoutMs) {
    if (!WaitForData(timeoutMs))
        return -1;
    int got = ReceiveNow(buffer, count);
    return got == WouldBlock || got == Failed ? -1 : got;
}

bool TTcpConnection::WriteAll(const void* data, int count, int timeoutMs) {
    auto* bytes = static_cast<const char*>(data);
    TDeadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        ssize_t sent =
            send(static_cast<int>(socket_), bytes + done, static_cast<size_t>(count - done), MSG_NOSIGNAL);
        if (sent >= 0) {
            done += static_cast<int>(sent);
            continue;
        }
        if (Retry())
            continue;
        if (!WouldBlockNow()) {
            connected_ = false;
            return false;
        }
        if (!WaitFor(static_cast<int>(socket_), POLLOUT, deadline))
            return false;
    }
    return true;
}

int TTcpConnection::BytesReadable() const {
    int readable = 0;
    if (ioctl(static_cast<int>(socket_), FIONREAD, &readable) < 0)
        return 0;
    return readable;
}

int TTcpConnection::ReceiveNow(void* buffer, int count) {
    for (;;) {
        ssize_t got = recv(static_cast<int>(socket_), buffer, static_cast<size_t>(count), 0);
        if (got > 0)
            return static_cast<int>(got);
        if (got == 0) {
            if (count == 0)
                return WouldBlock;
            connected_ = false;
            return 0;
        }
        if (Retry())
            continue;
        if (WouldBlockNow())
            return WouldBlock;
        connected_ = false;
        return Failed;
    }
}

int TTcpConnection::SendNow(const void* data, int count) {
    for (;;) {
        ssize_t sent = send(static_cast<int>(socket_), data, static_cast<size_t>(count), MSG_NOSIGNAL);
        if (sent >= 0)
            return static_cast<int>(sent);
        if (Retry())
            continue;
        if (WouldBlockNow())
            return 0;
        connected_ = false;
        return Failed;
    }
}

void TTcpConnection::Shutdown() {
    connected_ = false;
    shutdown(static_cast<int>(socket_), SHUT_RDWR);
}
