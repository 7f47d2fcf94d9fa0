// Helpers shared by the socket services on Linux.
#pragma once

#include "Deadline.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace sockets {

// The primitives the shared socket code (Tcpconnection.cpp) is written on.
using TNative = int;
inline TNative Native(std::intptr_t socket) {
    return static_cast<int>(socket);
}
// Results of Receive and Send besides a byte count.
enum { Interrupted = -1, Blocked = -2, Broken = -3 };

inline int Outcome(ssize_t result) {
    if (result >= 0)
        return static_cast<int>(result);
    if (errno == EINTR)
        return Interrupted;
    return errno == EAGAIN || errno == EWOULDBLOCK ? Blocked : Broken;
}
inline int Receive(TNative s, void* buffer, int count) {
    return Outcome(recv(s, buffer, static_cast<size_t>(count), 0));
}
inline int Send(TNative s, const void* data, int count) {
    return Outcome(send(s, data, static_cast<size_t>(count), MSG_NOSIGNAL));
}
inline void Close(TNative s) {
    close(s);
}
inline void ShutdownBoth(TNative s) {
    shutdown(s, SHUT_RDWR);
}
inline int Readable(TNative s) {
    int readable = 0;
    return ioctl(s, FIONREAD, &readable) < 0 ? 0 : readable;
}

// Sockets need no start on Linux.
inline bool Started() {
    return true;
}

inline void MakeNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL, 0) | O_NONBLOCK);
}

inline void DisableSendDelay(int fd) {
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// The listener's handles: the listening socket and the eventfd that Close() signals.
struct TListenHandles {
    int listenFd = -1;
    int wakeFd = -1;
};

// The event socket's handles: the socket while connecting and for polling, and the eventfd that Close()
// signals.
struct TEventHandles {
    int pendingFd = -1;
    int connectionFd = -1;
    int wakeFd = -1;
};

// Polls, retrying on signals: the poll result (0 time-out, -1 error).
inline int PollRetrying(pollfd* fds, int count, const TDeadline& deadline) {
    for (;;) {
        int ready = poll(fds, static_cast<nfds_t>(count), deadline.Left());
        if (ready >= 0 || errno != EINTR)
            return ready;
    }
}

// Waits until the socket is readable (also when closed or failed) or writable: 1 ready, 0 time-out, -1 error.
inline int WaitSocket(TNative s, bool forWrite, const TDeadline& deadline) {
    pollfd entry{s, short(forWrite ? POLLOUT : POLLIN), 0};
    const int ready = PollRetrying(&entry, 1, deadline);
    return ready > 0 ? 1 : ready;
}

} // namespace sockets

#include "Socketcommon.h"
