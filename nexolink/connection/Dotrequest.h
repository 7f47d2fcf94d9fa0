// TDOTRequest: the request thread of one server client. It reads one-byte requests, has the host's
// request handler answer each and writes the reply back, until DISCONNECT, an error or a stop request.
#pragma once

#include "Serverclientthread.h"
#include "Tracelog.h"

class TSConnector;

class TDOTRequest : public TServerClientThread {
public:
    TDOTRequest(int clientId, std::unique_ptr<TTcpConnection> connection, TSConnector& connector,
                TNotice onStart, TNotice onEnd);

    int ClientID() const { return clientId_; }

private:
    void ClientExecute() override;
    // Waits up to 500 ms for a request; returns early, without one, when a stop is requested.
    bool WaitForRequest();
    void Trace(const char* format, const int* third = nullptr) const;

    TSConnector& connector_;
    int requestPort_;
    TTraceLog trace_;
    int clientId_;
};
