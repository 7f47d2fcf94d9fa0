#include "Dotoutput.h"

#include "Sconnector.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int FrameWriteTimeoutMs = 60000;

} // namespace

TDOTOutput::TDOTOutput(int clientId, std::unique_ptr<TTcpConnection> connection,
                       std::shared_ptr<TLongQueue> queue, TSConnector& connector, TNotice onStart,
                       TNotice onEnd)
    : TServerClientThread(std::move(connection), std::move(onStart), std::move(onEnd)),
      dataPort_(connector.DataPort()), queue_(std::move(queue)), trace_(connector.TraceEnabled()),
      clientId_(clientId) {}

void TDOTOutput::Trace(const char* format) const {
    trace_.Write("TDOTOutput::ClientExecute", format, &dataPort_, &clientId_);
}

void TDOTOutput::ClientExecute() {
    TTcpConnection& connection = Connection();
    Trace("(%d-%d), вход");
    while (!Terminated() && connection.Connected()) {
        void* element = nullptr;
        if (queue_->Extract(&element) == TLongQueue::Completed) {
            Trace("(%d-%d), Событие завершить поток");
            break;
        }
        int32_t length;
        std::memcpy(&length, element, sizeof length);
        const bool sent = connection.WriteAll(element, length + 4, FrameWriteTimeoutMs);
        std::free(element);
        if (!sent) {
            Trace("(%d-%d), Ошибка передачи");
            break;
        }
    }
    Trace("(%d-%d), выход");
    // Let go of the queue now: a thread that outlived its connector's wait holds nothing beyond its end.
    queue_.reset();
}
