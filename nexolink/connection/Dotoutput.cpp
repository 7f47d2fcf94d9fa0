#include "Dotoutput.h"

#include "Sconnector.h"

namespace {

constexpr int FrameWriteTimeoutMs = 60000;
// The most bytes written at once: sixteen full blocks, about what a loopback or LAN segment carries.
constexpr size_t MostJoinedBytes = 65536;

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

bool TDOTOutput::WriteFrames(TTcpConnection& connection) {
    if (frames_.size() == 1)
        return connection.WriteAll(frames_[0]->Wire(), static_cast<int>(frames_[0]->WireSize()),
                                   FrameWriteTimeoutMs);
    joined_.clear();
    for (const TSharedFrame* frame : frames_) {
        const auto* wire = static_cast<const unsigned char*>(frame->Wire());
        joined_.insert(joined_.end(), wire, wire + frame->WireSize());
    }
    return connection.WriteAll(joined_.data(), static_cast<int>(joined_.size()), FrameWriteTimeoutMs);
}

void TDOTOutput::ClientExecute() {
    TTcpConnection& connection = Connection();
    Trace("(%d-%d), вход");
    joined_.reserve(MostJoinedBytes);
    while (!Terminated() && connection.Connected()) {
        if (queue_->ExtractSome(frames_, MostJoinedBytes) == TFrameQueue::Completed) {
            Trace("(%d-%d), Событие завершить поток");
            break;
        }
        const bool sent = WriteFrames(connection);
        // The last data thread to have written a shared block frees it.
        for (TSharedFrame* frame : frames_)
            frame->Release();
        frames_.clear();
        if (!sent) {
            Trace("(%d-%d), Ошибка передачи");
            break;
        }
    }
    Trace("(%d-%d), выход");
    // Let go of the queue now: a thread that outlived its connector's wait holds nothing beyond its end.
    queue_.reset();
}
