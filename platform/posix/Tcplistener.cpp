// The listener on Linux: poll on the listening socket and on an eventfd that Close() signals.
#include "Tcplistenerimpl.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>

// Listen() stores the two descriptors in the members only when every step has succeeded, so a
// failure leaves the members untouched. Run() then loops on poll, handing each accepted socket to
// Accepted(), until Wake() makes the eventfd readable. Release() closes both descriptors, so it
// must come after Run() has returned.
bool TTcpListener::TImpl::Listen(int listenPort) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address = sockets::AnyAddress(listenPort);
    socklen_t size = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 || listen(fd, SOMAXCONN) < 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) < 0) {
        close(fd);
        return false;
    }
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        close(fd);
        return false;
    }
    // A connection can vanish between poll and accept; a blocking accept would then hang and miss
    // the wake-up.
    sockets::MakeNonBlocking(fd);
    listenFd = fd;
    wakeFd = wake;
    // With listenPort 0 the system picks the port, and getsockname has put it in address.
    port = ntohs(address.sin_port);
    return true;
}

void TTcpListener::TImpl::Run() {
    pollfd entries[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    for (;;) {
        if (sockets::PollRetrying(entries, 2, TDeadline(-1)) < 0)
            return;
        // Nothing here reads the eventfd, so once signalled it stays readable for Run() and
        // StopRequested() alike.
        if (entries[1].revents)
            return;
        int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            Accepted(fd);
            continue;
        }
        // The listener stays readable while the connection waits: without a pause the thread would
        // spin on a failing accept.
        if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM)
            continue;
        if (BackOff())
            return;
    }
}

// A poll error also counts as a stop; only a time-out gives false.
bool TTcpListener::TImpl::StopRequested(int timeoutMs) const {
    pollfd wake{wakeFd, POLLIN, 0};
    return sockets::PollRetrying(&wake, 1, TDeadline(timeoutMs)) != 0;
}

void TTcpListener::TImpl::Wake() {
    const uint64_t one = 1;
    while (write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void TTcpListener::TImpl::Release() {
    close(listenFd);
    close(wakeFd);
    listenFd = wakeFd = -1;
    port = 0;
}
