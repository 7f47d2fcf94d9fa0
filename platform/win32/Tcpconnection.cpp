// Connecting on Windows; the rest of the connection is shared (../Tcpconnection.cpp).
#include "Tcpconnection.h"

#include "Sockethelpers.h"

// Blocks until the connection stands or fails; null covers a failed lookup, socket or connect
// alike. After a failed connect the socket is closed here, because no connection object has
// received it yet.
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
