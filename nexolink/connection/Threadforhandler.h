// TThreadForHandler: the client connector's handler thread. It takes each received frame out of the
// receive queue and hands its payload to the host's data handler, one at a time, in arrival order.
#pragma once

#include "Framequeue.h"
#include "Thread.h"
#include "Tracelog.h"
#include "nexolink.h"

#include <memory>

class TThreadForHandler : public TThread {
public:
    // The handler and its host data are copied, so that a thread that outlives its connector's close
    // still has what it calls.
    TThreadForHandler(int requestPort, int identity, bool trace, std::shared_ptr<TFrameQueue> queue,
                      DataHandler handler, void* hostData);

private:
    void Execute() override;
    void Deliver();

    int requestPort_;
    int identity_;
    TTraceLog trace_;
    std::shared_ptr<TFrameQueue> queue_;
    DataHandler handler_;
    void* hostData_;
};
