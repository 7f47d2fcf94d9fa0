#include "Threadforhandler.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

TThreadForHandler::TThreadForHandler(int requestPort, int identity, bool trace,
                                     std::shared_ptr<TLongQueue> queue, DataHandler handler, void* hostData)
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
    while (!Terminated()) {
        void* element = nullptr;
        if (queue_->Extract(&element) == TLongQueue::Completed) {
            trace_.Write("TThreadForHandler::ThreadForHandler", "(%d-%d), Событие - закончить работу",
                         &requestPort_, &identity_);
            return;
        }
        std::unique_ptr<void, decltype(&std::free)> owned(element, &std::free);
        int32_t length;
        std::memcpy(&length, element, sizeof length);
        if (handler_)
            handler_(hostData_, static_cast<const unsigned char*>(element) + sizeof length, length);
    }
}
