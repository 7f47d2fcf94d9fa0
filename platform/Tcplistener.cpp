// What both platforms' listeners share: opening and closing around the platform's socket, the accepting
// thread's handling of a connection and of exhaustion, and its trace lines.
#include "Tcplistenerimpl.h"

#include "Tracesink.h"

#include <cstdio>
#include <exception>

// Runs a thread that accepts connections and hands them to the handler. Open binds the port before
// it starts the thread; Close wakes the thread, joins it and only then releases the handles it
// waits on. Accepted turns exceptions into trace lines, and BackOff slows the thread while
// descriptors are short.
TTcpListener::TTcpListener(TAcceptHandler onAccept) : impl_(std::make_unique<TImpl>()) {
    impl_->onAccept = std::move(onAccept);
}

TTcpListener::~TTcpListener() {
    Close();
}

bool TTcpListener::Open(int port) {
    if (Active())
        return true;
    if (!impl_->Listen(port))
        return false;
    impl_->exhausted = false;
    // A plain pointer is enough: the destructor calls Close, which joins the thread before impl_
    // is freed.
    impl_->acceptor = std::thread([impl = impl_.get()] { impl->Run(); });
    return true;
}

void TTcpListener::Close() {
    if (!Active())
        return;
    impl_->Wake();
    impl_->acceptor.join();
    impl_->Release();
}

bool TTcpListener::Active() const {
    return impl_->acceptor.joinable();
}

int TTcpListener::Port() const {
    return impl_->port;
}

void TTcpListener::TImpl::Accepted(sockets::TNative accepted) noexcept {
    exhausted = false;
    try {
        std::unique_ptr<TTcpConnection> connection;
        try {
            connection = std::make_unique<TTcpConnection>(static_cast<std::intptr_t>(accepted));
        } catch (...) {
            // No connection object exists yet to close the socket, so it is closed here; once
            // built, the connection owns it.
            sockets::Close(accepted);
            throw;
        }
        onAccept(std::move(connection));
    } catch (...) {
        ReportHandlerError(port);
    }
}

bool TTcpListener::TImpl::BackOff() {
    // Three failures in a row give one trace line and three waits; the next accepted connection
    // ends the episode.
    if (!exhausted)
        ReportExhausted(port);
    exhausted = true;
    return StopRequested(BackOffMs);
}

void TTcpListener::ReportExhausted(int port) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "TTcpListener: (%d) Нет свободных дескрипторов, прием соединений отложен", port);
    TraceSinkWrite(line);
}

void TTcpListener::ReportHandlerError(int port) {
    const char* what = "unexpected error";
    try {
        // Raises the exception being handled again to learn its type; one not derived from
        // std::exception keeps the default text.
        throw;
    } catch (const std::exception& error) {
        what = error.what();
    } catch (...) {
    }
    char line[300];
    std::snprintf(line, sizeof line, "TTcpListener: (%d) Ошибка при приеме соединения: %s", port, what);
    TraceSinkWrite(line);
}
