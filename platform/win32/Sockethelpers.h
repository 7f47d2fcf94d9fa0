// Helpers shared by the socket services on Windows (winsock).
#pragma once

#include "Deadline.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <cstring>

namespace sockets {

// The primitives the shared socket code (Tcpconnection.cpp) is written on.
using TNative = SOCKET;
inline TNative Native(std::intptr_t socket) {
    return static_cast<SOCKET>(socket);
}
// Results of Receive and Send besides a byte count (winsock's calls are not interrupted).
enum { Interrupted = -1, Blocked = -2, Broken = -3 };

inline int Outcome(int result) {
    if (result >= 0)
        return result;
    return WSAGetLastError() == WSAEWOULDBLOCK ? Blocked : Broken;
}
inline int Receive(TNative s, void* buffer, int count) {
    return Outcome(recv(s, static_cast<char*>(buffer), count, 0));
}
inline int Send(TNative s, const void* data, int count) {
    return Outcome(send(s, static_cast<const char*>(data), count, 0));
}
inline void Close(TNative s) {
    closesocket(s);
}
inline void ShutdownBoth(TNative s) {
    shutdown(s, SD_BOTH);
}
inline int Readable(TNative s) {
    u_long readable = 0;
    return ioctlsocket(s, FIONREAD, &readable) != 0 ? 0 : static_cast<int>(readable);
}

// Winsock is started once, the first time a socket service needs it, and stays for the process.
inline bool Started() {
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

inline void MakeNonBlocking(SOCKET s) {
    u_long on = 1;
    ioctlsocket(s, FIONBIO, &on);
}

inline void DisableSendDelay(SOCKET s) {
    BOOL on = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
}

// The listener's handles: the listening socket, the event its connections are selected onto, and the
// event that Close() sets.
struct TListenHandles {
    SOCKET listenSocket = INVALID_SOCKET;
    WSAEVENT acceptEvent = WSA_INVALID_EVENT;
    WSAEVENT stopEvent = WSA_INVALID_EVENT;
};

// The event socket's handles: the socket while connecting and for its events, the event its network
// events are selected onto, and the event that Close() sets.
struct TEventHandles {
    SOCKET pending = INVALID_SOCKET;
    SOCKET native = INVALID_SOCKET;
    WSAEVENT socketEvent = WSA_INVALID_EVENT;
    WSAEVENT stopEvent = WSA_INVALID_EVENT;
};

// Waits until the socket is readable (also when closed or failed) or writable: 1 ready, 0 time-out, -1 error.
inline int WaitSocket(SOCKET s, bool forWrite, const TDeadline& deadline) {
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(s, &ready);
    FD_SET(s, &failed);
    const int left = deadline.Left();
    timeval wait{left / 1000, (left % 1000) * 1000};
    int result = select(0, forWrite ? nullptr : &ready, forWrite ? &ready : nullptr, &failed,
                        left < 0 ? nullptr : &wait);
    return result > 0 ? 1 : result;
}

} // namespace sockets

#include "Socketcommon.h"
