// Helpers shared by the socket services on Linux.
#pragma once

#include "Deadline.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sockets {

inline void MakeNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

inline void DisableSendDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// Resolves host:port to an IPv4 address; false if the name is unknown.
inline bool Resolve(const char* host, int port, sockaddr_in& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || !found)
        return false;
    std::memcpy(&address, found->ai_addr, sizeof address);
    freeaddrinfo(found);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return true;
}

// Polls, retrying on signals: the poll result (0 time-out, -1 error).
inline int PollRetrying(pollfd* fds, int count, const TDeadline& deadline) {
    for (;;) {
        int ready = poll(fds, static_cast<nfds_t>(count), deadline.Left());
        if (ready >= 0 || errno != EINTR)
            return ready;
    }
}

} // namespace sockets
