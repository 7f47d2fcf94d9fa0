// The listener on Linux: poll on the listening socket and on an eventfd that Close() signals.
#include "Tcplistener.h"

#include "Sockethelpers.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <thread>

struct TTcpListener::TImpl {
    TAcceptHandler onAccept;
    int listenFd = -1;
    int wakeFd = -1;
    std::atomic<int> port{0};
    std::thread acceptor;

    void Run() {
        pollfd entries[2] = {{listenFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        bool exhausted = false;
        for (;;) {
            if (sockets::PollRetrying(entries, 2, TDeadline(-1)) < 0)
                return;
            if (entries[1].revents)
                return;
            int fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                exhausted = false;
                Deliver(fd);
                continue;
            }
            // The listener stays readable while the connection waits: without a pause the thread would
            // spin on a failing accept.
            if (errno != EMFILE && errno != ENFILE && errno != ENOBUFS && errno != ENOMEM)
                continue;
            if (!exhausted)
                ReportExhausted(port);
            exhausted = true;
            if (StopRequested(BackOffMs))
                return;
        }
    }

    void Deliver(int fd) noexcept {
        try {
            std::unique_ptr<TTcpConnection> connection;
            try {
                connection = std::make_unique<TTcpConnection>(fd);
            } catch (...) {
                close(fd);
                throw;
            }
            onAccept(std::move(connection));
        } catch (...) {
            ReportHandlerError(port);
        }
    }

    // Waits up to timeoutMs for Close(); true if it came.
    bool StopRequested(int timeoutMs) const {
        pollfd wake{wakeFd, POLLIN, 0};
        return sockets::PollRetrying(&wake, 1, TDeadline(timeoutMs)) != 0;
    }
};

TTcpListener::TTcpListener(TAcceptHandler onAccept) : impl_(std::make_unique<TImpl>()) {
    impl_->onAccept = std::move(onAccept);
}

TTcpListener::~TTcpListener() {
    Close();
}

bool TTcpListener::Open(int port) {
    if (Active())
        return true;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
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
    sockets::MakeNonBlocking(fd);
    impl_->listenFd = fd;
    impl_->wakeFd = wake;
    impl_->port = ntohs(address.sin_port);
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void TTcpListener::Close() {
    if (!Active())
        return;
    const uint64_t one = 1;
    while (write(impl_->wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
    impl_->acceptor.join();
    close(impl_->listenFd);
    close(impl_->wakeFd);
    impl_->listenFd = impl_->wakeFd = -1;
    impl_->port = 0;
}

bool TTcpListener::Active() const {
    return impl_->acceptor.joinable();
}

int TTcpListener::Port() const {
    return impl_->port;
}
