// TDOTOutput: the data thread of one server client. It takes the client's data frames out of its queue
// and writes each, length field and payload, to the data connection, until the queue is completed or a
// write fails.
#pragma once

#include "Framequeue.h"
#include "Serverclientthread.h"
#include "Tracelog.h"

#include <memory>

class TSConnector;

class TDOTOutput : public TServerClientThread {
public:
    TDOTOutput(int clientId, std::unique_ptr<TTcpConnection> connection, std::shared_ptr<TFrameQueue> queue,
               TSConnector& connector, TNotice onStart, TNotice onEnd);

    int ClientID() const { return clientId_; }

private:
    void ClientExecute() override;
    void Trace(const char* format) const;

    int dataPort_;
    // Shared with the client record: a thread that outlives its record's close still has its queue.
    std::shared_ptr<TFrameQueue> queue_;
    TTraceLog trace_;
    int clientId_;
};
