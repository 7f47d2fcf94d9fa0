// What the connection does alike on every platform: the read and write loops over the platform's
// socket primitives (posix/ and win32/ Sockethelpers.h), which also connect.
#include "Tcpconnection.h"

#include "Sockethelpers.h"

using sockets::Native;

// Reads and writes one non-blocking socket, which the object owns until its destructor closes it.
// ReadExact and WriteAll try the socket first and wait only when it would block, while ReceiveNow
// and SendNow return instead of waiting. A close by the peer or an error clears connected_; a
// time-out leaves it set.
TTcpConnection::TTcpConnection(std::intptr_t nativeSocket) : socket_(nativeSocket) {
    sockets::MakeNonBlocking(Native(socket_));
    sockets::DisableSendDelay(Native(socket_));
}

TTcpConnection::~TTcpConnection() {
    sockets::Close(Native(socket_));
}

bool TTcpConnection::WaitForData(int timeoutMs) {
    // The second argument selects the direction: false waits for reading, true for writing. A
    // time-out and a failed wait both give false here.
    return sockets::WaitSocket(Native(socket_), false, TDeadline(timeoutMs)) > 0;
}

bool TTcpConnection::ReadExact(void* buffer, int count, int timeoutMs) {
    auto* bytes = static_cast<char*>(buffer);
    // One deadline for all rounds: bytes that trickle in do not extend it.
    TDeadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        // With count 10 and parts of 4 and 6 bytes, the second round writes at bytes + 4 and asks
        // for 6, so the buffer is never overrun.
        const int got = sockets::Receive(Native(socket_), bytes + done, count - done);
        if (got > 0) {
            done += got;
            continue;
        }
        if (got == sockets::Interrupted)
            continue;
        if (got != sockets::Blocked) {
            connected_ = false; // closed (0) or failed
            return false;
        }
        // On a time-out the bytes read so far are already taken from the stream and their number
        // is not reported, so a repeated call would not start at the same place.
        if (sockets::WaitSocket(Native(socket_), false, deadline) <= 0)
            return false;
    }
    return true;
}

int TTcpConnection::ReadOnce(void* buffer, int count, int timeoutMs) {
    if (!WaitForData(timeoutMs))
        return -1;
    int got = ReceiveNow(buffer, count);
    // Even after a successful wait the read may find nothing; that and Failed (-2) both become -1,
    // while 0 still means closed.
    return got == WouldBlock || got == Failed ? -1 : got;
}

bool TTcpConnection::WriteAll(const void* data, int count, int timeoutMs) {
    auto* bytes = static_cast<const char*>(data);
    TDeadline deadline(timeoutMs);
    int done = 0;
    while (done < count) {
        const int sent = sockets::Send(Native(socket_), bytes + done, count - done);
        if (sent >= 0) {
            done += sent;
            continue;
        }
        if (sent == sockets::Interrupted)
            continue;
        if (sent != sockets::Blocked) {
            connected_ = false;
            return false;
        }
        // The send buffer is full: waits until it takes more. False may leave part of the data
        // sent.
        if (sockets::WaitSocket(Native(socket_), true, deadline) <= 0)
            return false;
    }
    return true;
}

int TTcpConnection::BytesReadable() const {
    return sockets::Readable(Native(socket_));
}

int TTcpConnection::ReceiveNow(void* buffer, int count) {
    for (;;) {
        const int got = sockets::Receive(Native(socket_), buffer, count);
        if (got > 0)
            return got;
        if (got == 0) {
            // Asking for 0 bytes yields 0 on a standing connection too, so it must not count as a
            // close.
            if (count == 0)
                return WouldBlock;
            connected_ = false;
            return 0;
        }
        if (got == sockets::Interrupted)
            continue;
        if (got == sockets::Blocked)
            return WouldBlock;
        connected_ = false;
        return Failed;
    }
}

int TTcpConnection::SendNow(const void* data, int count) {
    for (;;) {
        const int sent = sockets::Send(Native(socket_), data, count);
        if (sent >= 0)
            return sent;
        if (sent == sockets::Interrupted)
            continue;
        // A full send buffer is reported as 0 bytes sent, not as WouldBlock; the caller keeps the
        // rest and sends it later.
        if (sent == sockets::Blocked)
            return 0;
        connected_ = false;
        return Failed;
    }
}

void TTcpConnection::Shutdown() {
    // Cleared first, so a thread woken by the shutdown already sees Connected as false.
    connected_ = false;
    sockets::ShutdownBoth(Native(socket_));
}
