// The event-driven client socket on Linux: a non-blocking connect, then an event thread that polls the
// socket and an eventfd that Close() signals, and runs the events one at a time.
#include "Eventsocketimpl.h"

#include <sys/eventfd.h>

namespace {

// Waits for the connect to complete; false if it failed or Close() came first.
bool ConnectCompleted(int pendingFd, int wakeFd) {
    pollfd entries[2] = {{pendingFd, POLLOUT, 0}, {wakeFd, POLLIN, 0}};
    if (sockets::PollRetrying(entries, 2, TDeadline(-1)) < 0 || entries[1].revents)
        return false;
    int error = 0;
    socklen_t size = sizeof error;
    return getsockopt(pendingFd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0;
}

} // namespace

bool TEventSocket::TImpl::Connect(const sockaddr_in& address) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    int result;
    do {
        result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if ((result < 0 && errno != EINPROGRESS) || wake < 0) {
        close(fd);
        if (wake >= 0)
            close(wake);
        return false;
    }
    pendingFd = connectionFd = fd;
    wakeFd = wake;
    return true;
}

void TEventSocket::TImpl::Serve() {
    if (!ConnectCompleted(pendingFd, wakeFd))
        return;
    connection = std::make_unique<TTcpConnection>(pendingFd);
    pendingFd = -1;
    connected = true;
    handlers.onConnect();
    if (closedInside)
        return;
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

void TEventSocket::TImpl::Wake() {
    const uint64_t one = 1;
    while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TEventSocket::TImpl::ClosePending() {
    if (pendingFd >= 0)
        close(pendingFd);
    pendingFd = connectionFd = -1;
}

void TEventSocket::TImpl::CloseWake() {
    close(wakeFd);
    wakeFd = -1;
}
