#include "Dotoutput.h"

#include "Sconnector.h"

namespace {

constexpr int FrameWriteTimeoutMs = 60000;

} // namespace

TDOTOutput::TDOTOutput(int clientId, std::unique_ptr<TTcpConnection> connection,
                       std::shared_ptr<TFrameQueue> queue, TSConnector& connector, TNotice onStart,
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
        TSharedFrame* frame = nullptr;
        if (queue_->Extract(&frame) == TFrameQueue::Completed) {
            Trace("(%d-%d), Событие завершить поток");
            break;
        }
        const bool sent =
            connection.WriteAll(frame->Wire(), static_cast<int>(frame->WireSize()), FrameWriteTimeoutMs);
        // The last data thread to have written a shared block frees it.
        frame->Release();
        if (!sent) {
            Trace("(%d-%d), Ошибка передачи");
            break;
        }
    }
    Trace("(%d-%d), выход");
    // Let go of the queue now: a thread that outlived its connector's wait holds nothing beyond its end.
    queue_.reset();
}
