// The socket helpers alike on every platform, written on the primitives of the platform's Sockethelpers.h
// (posix/ or win32/), which includes this header after them.
#pragma once

#include <cstdint>
#include <cstring>

namespace sockets {

// Resolves host:port to an IPv4 address; false if the name is unknown.
inline bool Resolve(const char* host, int port, sockaddr_in& address) {
    if (!Started())
        return false;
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

// All local IPv4 addresses at port (0: one the system chooses), for listening.
inline sockaddr_in AnyAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

} // namespace sockets
