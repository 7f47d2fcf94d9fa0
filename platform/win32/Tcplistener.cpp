// The listener on Windows: the accepting thread waits for the accept event or for Close()'s stop event.
#include "Tcplistener.h"

#include "Sockethelpers.h"

#include <atomic>
#include <thread>

struct TTcpListener::TImpl {
    TAcceptHandler onAccept;
    SOCKET listenSocket = INVALID_SOCKET;
    WSAEVENT acceptEvent = WSA_INVALID_EVENT;
    WSAEVENT stopEvent = WSA_INVALID_EVENT;
    std::atomic<int> port{0};
    std::thread acceptor;

    void Run() {
        WSAEVENT events[2] = {stopEvent, acceptEvent};
        bool exhausted = false;
        for (;;) {
            DWORD which = WSAWaitForMultipleEvents(2, events, FALSE, WSA_INFINITE, FALSE);
            if (which != WSA_WAIT_EVENT_0 + 1)
                return; // stopped, or the wait failed
            WSANETWORKEVENTS happened;
            WSAEnumNetworkEvents(listenSocket, acceptEvent, &happened);
            for (;;) {
                SOCKET accepted = accept(listenSocket, nullptr, nullptr);
                if (accepted != INVALID_SOCKET) {
                    exhausted = false;
                    // An accepted socket inherits the listener's event selection: it is not wanted there.
                    WSAEventSelect(accepted, nullptr, 0);
                    Deliver(accepted);
                    continue;
                }
                const int error = WSAGetLastError();
                if (error != WSAEMFILE && error != WSAENOBUFS)
                    break;
                // The waiting connection stays queued: try again after a pause, until it is accepted.
                if (!exhausted)
                    ReportExhausted(port);
                exhausted = true;
                if (WaitForSingleObject(stopEvent, BackOffMs) != WAIT_TIMEOUT)
                    return;
            }
        }
    }

    void Deliver(SOCKET accepted) noexcept {
        try {
            std::unique_ptr<TTcpConnection> connection;
            try {
                connection = std::make_unique<TTcpConnection>(static_cast<std::intptr_t>(accepted));
            } catch (...) {
                closesocket(accepted);
                throw;
            }
            onAccept(std::move(connection));
        } catch (...) {
            ReportHandlerError(port);
        }
    }

    void Release() {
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
    if (!sockets::Started())
        return false;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return false;
    impl_->listenSocket = s;
    // Windows' address reuse would let a second listener take the port over; exclusive use keeps it
    // ours, and a listener's port is free again at once after its close there anyway.
    BOOL on = TRUE;
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<u_short>(port));
    int size = sizeof address;
    impl_->acceptEvent = WSACreateEvent();
    impl_->stopEvent = WSACreateEvent();
    if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(s, SOMAXCONN) != 0 ||
        getsockname(s, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
        impl_->acceptEvent == WSA_INVALID_EVENT || impl_->stopEvent == WSA_INVALID_EVENT ||
        WSAEventSelect(s, impl_->acceptEvent, FD_ACCEPT) != 0) {
        impl_->Release();
        return false;
    }
    impl_->port = ntohs(address.sin_port);
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void TTcpListener::Close() {
    if (!Active())
        return;
    WSASetEvent(impl_->stopEvent);
    impl_->acceptor.join();
    impl_->Release();
}

bool TTcpListener::Active() const {
    return impl_->acceptor.joinable();
}

int TTcpListener::Port() const {
    return impl_->port;
}
