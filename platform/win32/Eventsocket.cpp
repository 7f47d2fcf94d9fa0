// The event-driven client socket on Windows: the socket's network events (connect, read, close) are
// selected onto an event, and the event thread waits for it or for Close()'s stop event.
#include "Eventsocketimpl.h"

// Connect() starts a non-blocking connect and stores the socket and two events only if that
// worked. Serve() then waits in a loop, creates the connection when the connect completes and
// calls the handlers from its own thread, until Wake() sets the stop event or the connection ends.
// ClosePending() and CloseWake() free what is left, so the events must outlive Serve().
bool TEventSocket::TImpl::Connect(const sockaddr_in& address) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    WSAEVENT socketEventMade = WSACreateEvent();
    WSAEVENT stopEventMade = WSACreateEvent();
    bool started = socketEventMade != WSA_INVALID_EVENT && stopEventMade != WSA_INVALID_EVENT &&
                   WSAEventSelect(s, socketEventMade, FD_CONNECT | FD_READ | FD_CLOSE) == 0;
    // WSAEventSelect has made the socket non-blocking, so WSAEWOULDBLOCK means the connect is
    // under way and FD_CONNECT will report its result.
    if (started && connect(s, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        started = WSAGetLastError() == WSAEWOULDBLOCK;
    if (!started) {
        closesocket(s);
        if (socketEventMade != WSA_INVALID_EVENT)
            WSACloseEvent(socketEventMade);
        if (stopEventMade != WSA_INVALID_EVENT)
            WSACloseEvent(stopEventMade);
        return false;
    }
    pending = native = s;
    socketEvent = socketEventMade;
    stopEvent = stopEventMade;
    return true;
}

void TEventSocket::TImpl::Serve() {
    // The lowest signalled index is returned, so a stop wins over socket events pending at the
    // same time.
    WSAEVENT waitOn[2] = {stopEvent, socketEvent};
    for (;;) {
        if (WSAWaitForMultipleEvents(2, waitOn, FALSE, WSA_INFINITE, FALSE) != WSA_WAIT_EVENT_0 + 1)
            return; // stopped: Close() delivers the disconnect
        WSANETWORKEVENTS happened{};
        // Also resets socketEvent, so that the next wait blocks until something new happens.
        if (WSAEnumNetworkEvents(native, socketEvent, &happened) != 0)
            break;
        if (happened.lNetworkEvents & FD_CONNECT) {
            if (happened.iErrorCode[FD_CONNECT_BIT] != 0)
                return; // the connect failed: no event
            connection = std::make_unique<TTcpConnection>(static_cast<std::intptr_t>(pending));
            // The connection has the socket now; clearing pending keeps ClosePending() from
            // closing it too, while native still serves WSAEnumNetworkEvents.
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
    // The returns above skip this, so Disconnect() runs here only after a lost connection, a drop
    // request or a failed event query.
    if (connection)
        Disconnect();
}

void TEventSocket::TImpl::Wake() {
    WSASetEvent(stopEvent);
}

void TEventSocket::TImpl::ClosePending() {
    if (pending != INVALID_SOCKET)
        closesocket(pending);
    pending = native = INVALID_SOCKET;
}

void TEventSocket::TImpl::CloseWake() {
    WSACloseEvent(socketEvent);
    WSACloseEvent(stopEvent);
    socketEvent = stopEvent = WSA_INVALID_EVENT;
}
