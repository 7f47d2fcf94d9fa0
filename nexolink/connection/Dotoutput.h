// TDOTOutput: the data thread of one server client. It takes the client's data frames out of its queue
// and writes each, length field and payload, to the data connection, until the queue is completed or a
// write fails. Frames that queued up while it wrote go out together in one write, back to back as they
// would one by one: the bytes on the wire are the same, with fewer system calls and fewer wake-ups of the
// client.
#pragma once

#include "Framequeue.h"
#include "Serverclientthread.h"
#include "Tracelog.h"

#include <memory>
#include <vector>

class TSConnector;

class TDOTOutput : public TServerClientThread {
public:
    TDOTOutput(int clientId, std::unique_ptr<TTcpConnection> connection, std::shared_ptr<TFrameQueue> queue,
               TSConnector& connector, TNotice onStart, TNotice onEnd);

    int ClientID() const { return clientId_; }

private:
    void ClientExecute() override;
    void Trace(const char* format) const;
    // Writes the frames taken, in their order; false if the write failed.
    bool WriteFrames(TTcpConnection& connection);

    int dataPort_;
    // Shared with the client record: a thread that outlives its record's close still has its queue.
    std::shared_ptr<TFrameQueue> queue_;
    TTraceLog trace_;
    int clientId_;
    std::vector<TSharedFrame*> frames_; // taken out of the queue, not yet written
    std::vector<unsigned char> joined_; // several frames gathered for one write
};
