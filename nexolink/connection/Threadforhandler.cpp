/*
 * Drains the receive queue on a thread of its own and passes each payload to the host's handler,
 * until the queue reports completion, the stop flag is set or an exception escapes.
 */
#include "Threadforhandler.h"

#include <memory>

TThreadForHandler::TThreadForHandler(int requestPort, int identity, bool trace,
                                     std::shared_ptr<TFrameQueue> queue, DataHandler handler, void* hostData)
    : requestPort_(requestPort), identity_(identity), trace_(trace), queue_(std::move(queue)),
      handler_(handler), hostData_(hostData) {}

void TThreadForHandler::Execute() {
    try {
        Deliver();
    } catch (...) {
        trace_.Write("TThreadForHandler::Execute", "(%d-%d), Программное прерывание!!!", &requestPort_,
                     &identity_);
    }
}

void TThreadForHandler::Deliver() {
    // The flag is read only between frames: a handler call under way runs to its end first.
    while (!Terminated()) {
        TSharedFrame* frame = nullptr;
        if (queue_->Extract(&frame) == TFrameQueue::Completed) {
            trace_.Write("TThreadForHandler::ThreadForHandler", "(%d-%d), Событие - закончить работу",
                         &requestPort_, &identity_);
            return;
        }
        // Released however the handler returns.
        std::unique_ptr<TSharedFrame, void (*)(TSharedFrame*)> owned(frame,
                                                                     [](TSharedFrame* f) { f->Release(); });
        // Without a handler the frame is still taken out and released, so the queue keeps
        // draining.
        if (handler_)
            handler_(hostData_, frame->Payload(), frame->Length());
    }
}
