// Connecting on Linux; the rest of the connection is shared (../Tcpconnection.cpp).
#include "Tcpconnection.h"

#include "Sockethelpers.h"

// Resolves the host, then makes a blocking IPv4 connection, retrying connect when a signal
// interrupts it; a failed step gives null.
std::unique_ptr<TTcpConnection> TTcpConnection::Connect(const char* host, int port) {
    sockaddr_in address{};
    if (!sockets::Resolve(host, port, address))
        return nullptr;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    int result;
    do {
        result = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    } while (result < 0 && errno == EINTR);
    // No connection object holds the descriptor yet, so it must be closed here.
    if (result < 0) {
        close(fd);
        return nullptr;
    }
    return std::make_unique<TTcpConnection>(fd);
}
