// The listener on Windows: the accepting thread waits for the accept event or for Close()'s stop event.
#include "Tcplistenerimpl.h"

bool TTcpListener::TImpl::Listen(int listenPort) {
    if (!sockets::Started())
        return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    listenSocket = s;
    // Windows' address reuse would let a second listener take the port over; exclusive use keeps it
    // ours, and a listener's port is free again at once after its close there anyway.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address = sockets::AnyAddress(listenPort);
    int size = sizeof address;
    acceptEvent = WSACreateEvent();
    stopEvent = WSACreateEvent();
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, SOMAXCONN) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        acceptEvent == WSA_INVALID_EVENT || stopEvent == WSA_INVALID_EVENT ||
        WSAEventSelect(s, acceptEvent, FD_ACCEPT) != 0) {
        Release();
        return false;
    }
    port = ntohs(address.sin_port);
    return true;
}

namespace {

// Wine has been seen to leave connections waiting in the backlog without signalling the accept event
// again, for good; looking at the backlog this often anyway bounds what a lost signal costs.
constexpr DWORD BacklogLookMs = 250;

} // namespace

void TTcpListener::TImpl::Run() {
    WSAEVENT events[2] = {stopEvent, acceptEvent};
    for (;;) {
        DWORD which = WSAWaitForMultipleEvents(2, events, FALSE, BacklogLookMs, FALSE);
        if (which == WSA_WAIT_EVENT_0 + 1) {
            WSANETWORKEVENTS happened;
            WSAEnumNetworkEvents(listenSocket, acceptEvent, &happened);
        } else if (which != WSA_WAIT_TIMEOUT) {
            return; // stopped, or the wait failed
        }
        for (;;) {
            SOCKET accepted = accept(listenSocket, nullptr, nullptr);
            if (accepted != INVALID_SOCKET) {
                // An accepted socket inherits the listener's event selection: it is not wanted there.
                WSAEventSelect(accepted, nullptr, 0);
                Accepted(accepted);
                continue;
            }
            const int error = WSAGetLastError();
            if (error != WSAEMFILE && error != WSAENOBUFS)
                break;
            // The waiting connection stays queued: try again after a pause, until it is accepted.
            if (BackOff())
                return;
        }
    }
}

bool TTcpListener::TImpl::StopRequested(int timeoutMs) const {
    return WaitForSingleObject(stopEvent, timeoutMs) != WAIT_TIMEOUT;
}

void TTcpListener::TImpl::Wake() {
    WSASetEvent(stopEvent);
}

void TTcpListener::TImpl::Release() {
    if (listenSocket != INVALID_SOCKET)
        closesocket(listenSocket);
    if (acceptEvent != WSA_INVALID_EVENT)
        WSACloseEvent(acceptEvent);
    if (stopEvent != WSA_INVALID_EVENT)
        WSACloseEvent(stopEvent);
    listenSocket = INVALID_SOCKET;
    acceptEvent = stopEvent = WSA_INVALID_EVENT;
    port = 0;
}
