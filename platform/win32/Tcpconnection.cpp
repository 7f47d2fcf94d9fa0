#include "Tcpconnection.h"

#include "Sockethelpers.h"

namespace {

SOCKET Native(std::intptr_t socket) {
    return static_cast<SOCKET>(socket);
}

bool WouldBlockNow() {
    return WSAGetLastError() == WSAEWOULDBLOCK;
}

} // namespace

TTcpConnection::TTcpConnection(std::intptr_t nativeSocket) : socket_(nativeSocket) {
    sockets::MakeNonBlocking(Native(socket_));
    sockets::DisableSendDelay(Native(socket_));
}

TTcpConnection::~TTcpConnection() {
    closesocket(Native(socket_));
}

std::unique_ptr<TTcpConnection> TTcpConnection::Connect(const char* host, int port) {
    sockaddr_in address{};
    if (!sockets::Resolve(host, port, address))
        return nullptr;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET)
        return nullptr;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return nullptr;
    }
    return std::make_unique<TTcpConnection>(static_cast<std::intptr_t>(s));
}

bool TTcpConnection::WaitForData(int timeoutMs) {
    return sockets::WaitSocket(Native(socket_), false, TDeadline(timeoutMs)) > 0;
}

bool TTcpConnection::ReadExact(void* buffer, int count, int timeoutMs) {
    auto* bytes = static_cast<char*>(buffer);
    TDeadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        int got = recv(Native(socket_), bytes + done, count - done, 0);
        if (got > 0) {
            done += got;
            continue;
        }
        if (got == 0 || !WouldBlockNow()) {
            connected_ = false;
            return false;
        }
        if (sockets::WaitSocket(Native(socket_), false, deadline) <= 0)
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
        int sent = send(Native(socket_), bytes + done, count - done, 0);
        if (sent >= 0) {
            done += sent;
            continue;
        }
        if (!WouldBlockNow()) {
            connected_ = false;
            return false;
        }
        if (sockets::WaitSocket(Native(socket_), true, deadline) <= 0)
            return false;
    }
    return true;
}

int TTcpConnection::BytesReadable() const {
    u_long readable = 0;
    if (ioctlsocket(Native(socket_), FIONREAD, &readable) != 0)
        return 0;
    return static_cast<int>(readable);
}

int TTcpConnection::ReceiveNow(void* buffer, int count) {
    int got = recv(Native(socket_), static_cast<char*>(buffer), count, 0);
    if (got > 0)
        return got;
    if (got == 0) {
        if (count == 0)
            return WouldBlock;
        connected_ = false;
        return 0;
    }
    if (WouldBlockNow())
        return WouldBlock;
    connected_ = false;
    return Failed;
}

int TTcpConnection::SendNow(const void* data, int count) {
    int sent = send(Native(socket_), static_cast<const char*>(data), count, 0);
    if (sent >= 0)
        return sent;
    if (WouldBlockNow())
        return 0;
    connected_ = false;
    return Failed;
}

void TTcpConnection::Shutdown() {
    connected_ = false;
    shutdown(Native(socket_), SD_BOTH);
}
