/*
 * Takes one accepted connection through a fixed order on its own thread: start notice, the
 * subclass's work, shutdown, end notice, release. An exception from the first two steps is traced
 * and does not keep the later ones from running.
 */
#include "Serverclientthread.h"

#include "Tracesink.h"

#include <exception>
#include <string>

namespace {

// An error that escaped the host's code: the thread goes on to its end notification.
void ReportEscapedError(const char* where) {
    std::string line = std::string("TServerClientThread: ") + where + ": ";
    try {
        // Rethrows the exception being handled, so this function may be called only from inside a
        // catch block.
        throw;
    } catch (const std::exception& error) {
        line += error.what();
    } catch (...) {
        line += "unexpected error";
    }
    TraceSinkWrite(line.c_str());
}

} // namespace

TServerClientThread::TServerClientThread(std::unique_ptr<TTcpConnection> connection, TNotice onStart,
                                         TNotice onEnd)
    : connection_(std::move(connection)), onStart_(std::move(onStart)), onEnd_(std::move(onEnd)) {}

void TServerClientThread::Execute() {
    try {
        onStart_(*this);
        ClientExecute();
    } catch (...) {
        ReportEscapedError("ClientExecute");
    }
    Shutdown();
    try {
        onEnd_(*this);
    } catch (...) {
        ReportEscapedError("end notification");
    }
    // Released only after the end notice, which may therefore still use Connection().
    std::lock_guard guard(connectionLock_);
    connection_.reset();
}

void TServerClientThread::Shutdown() {
    std::lock_guard guard(connectionLock_);
    if (connection_)
        connection_->Shutdown();
}
