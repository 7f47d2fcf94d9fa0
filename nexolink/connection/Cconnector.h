// TCConnector: the client end of the connection layer. It opens the request connection (blocking) and
// the data connection (event-driven) to one server, sends one-byte requests and returns the replies,
// reassembles the data frames and has its handler thread hand each record to the host's data handler.
#pragma once

#include "Eventsocket.h"
#include "Framequeue.h"
#include "Tcpconnection.h"
#include "Threadforhandler.h"
#include "Tracelog.h"
#include "nexolink.h"

#include <atomic>
#include <memory>

class TCConnector {
public:
    TCConnector(const char* host, int port, DataHandler handler, void* hostData, bool trace);
    ~TCConnector();
    TCConnector(const TCConnector&) = delete;
    TCConnector& operator=(const TCConnector&) = delete;

    int OpenConnector();
    int SendRequest(unsigned char request, unsigned char* reply, int* replyLength);
    int CloseConnector();

    // The identity the connector sends as its ClientID.
    int Identity() const { return identity_; }

private:
    static constexpr int ReassemblySize = 32000;

    // The request connection's events, on the caller's thread.
    void ServerConnectR();
    int SendClientIDR();
    void ServerDisconnectR();
    // The data connection's events, on its event thread (the disconnect also inside CloseConnector).
    void ServerConnectD();
    void SendClientIDD();
    void HandlerForReadingD();
    void ServerDisconnectD();
    // Cuts the complete frames out of the reassembly buffer; false if a frame can never fit in it.
    bool TakeFrames();

    void Trace(const char* method, const char* format, int port) const;
    void Trace(const char* method, const char* format, int port, int third) const;

    std::shared_ptr<TThreadForHandler> handlerThread_;
    std::atomic<bool> requestReady_{false};
    std::atomic<bool> dataReady_{false};
    unsigned char buffer_[ReassemblySize];
    int pending_ = 0;
    std::atomic<bool> closing_{false};
    int identity_;
    std::unique_ptr<TTcpConnection> requestConnection_;
    TEventSocket dataConnection_;
    char host_[200];
    int requestPort_;
    int dataPort_;
    DataHandler handler_;
    void* hostData_;
    TTraceLog trace_;
    // Shared with the handler thread, which may outlive the close.
    std::shared_ptr<TFrameQueue> queue_;
};
