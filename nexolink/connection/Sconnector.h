// TSConnector: the server end of the connection layer. It listens on the request port and on the data
// port (request port + 10), keeps one record per registered client with its queue and its two threads,
// hands every request to the host's request handler and queues the host's data records for every active
// client.
//
// One re-entrant lock guards the client list and the records; the host's connect and disconnect notices
// run under it, so the handler may call back into the connector on the same thread. A new connection's
// identifier is read before the lock is taken, so that a slow client never holds up the others.
#pragma once

#include "Fanout.h"
#include "Framequeue.h"
#include "Tcplistener.h"
#include "Tracelog.h"
#include "nexolink.h"

#include <memory>
#include <mutex>
#include <vector>

class TDOTRequest;
class TDOTOutput;
class TServerClientThread;

class TSConnector {
public:
    TSConnector(int port, RequestHandler handler, void* hostData, bool trace);
    ~TSConnector();
    TSConnector(const TSConnector&) = delete;
    TSConnector& operator=(const TSConnector&) = delete;

    // 0 listening on both ports; 1 either port could not be listened on (reported on standard error).
    int OpenConnector();
    int SendDataWithBlocking(const void* data, int length);
    int SendDataWithoutBlocking(const void* data, int length);
    void SynchronizeR(int clientId, BoundMethod method);
    int CloseConnector();
    int ClientStart(int clientId);
    int ClientStop(int clientId);
    void ClientClose(int clientId);
    int GetClientCount();
    int GetActiveClientCount();
    // True after a close whose waits some client thread outlived: that thread still uses the connector,
    // which must then not be destroyed.
    bool ThreadsLeftRunning() const { return threadsLeftRunning_; }

    // What the client threads read of their connector.
    RequestHandler Handler() const { return handler_; }
    void* HostData() const { return hostData_; }
    int RequestPort() const { return requestPort_; }
    int DataPort() const { return dataPort_; }
    bool TraceEnabled() const { return trace_.Enabled(); }

private:
    struct TClientRecord {
        // The client's data frames; the packed ones come from the fan-out while the client is active.
        std::shared_ptr<TFrameQueue> queue;
        std::shared_ptr<TDOTRequest> requestThread;
        std::shared_ptr<TDOTOutput> dataThread;
        int clientId = 0;
        bool active = false;
        bool ended = false;   // the request side has ended: the client is gone
        bool closing = false; // being closed: the host's operations and data connections no longer find it
    };

    // The listeners' operations, on their accepting threads and on the client threads.
    void GetSystemThreadR(std::unique_ptr<TTcpConnection> connection);
    void GetSystemThreadD(std::unique_ptr<TTcpConnection> connection);
    void SystemThreadStartR(TServerClientThread& thread);
    void SystemThreadEndR(TServerClientThread& thread);
    void SystemThreadStartD(TServerClientThread& thread);
    void SystemThreadEndD(TServerClientThread& thread);

    bool ReceiveClientID(TTcpConnection& connection, int& clientId);
    void SendClientID(TTcpConnection& connection, int clientId);
    void InternalClientClose(TClientRecord& record);
    // Closes and removes a record marked closing; without the lock.
    void Retire(TClientRecord& record);
    int SendPacked(const void* data, int length);
    int SendDirect(const void* data, int length);
    // Changes the active flag with the fan-out's membership; stopping also clears the client's queue.
    void Activate(TClientRecord& record);
    void Deactivate(TClientRecord& record);
    // Ends the connections of a client whose queue went over the ceiling; lock held.
    void DropOverfullClient(TClientRecord& record);

    // Lock held by the caller. FindClient: the first record of the identifier whose client is live, else
    // the first whose request side has ended.
    TClientRecord* FindClient(int clientId);
    TClientRecord* FindEnded(int clientId);
    TClientRecord* FindForClose(int clientId);
    // Takes the record out of delivery and out of every search.
    void MarkClosing(TClientRecord& record);
    // Ends the threads that finished and that no record holds, and forgets idle connections whose peers
    // have gone.
    void ReapStrays();
    TClientRecord* FindByRequestThread(const TServerClientThread& thread);
    TClientRecord* FindByDataThread(const TServerClientThread& thread);
    int CountActive() const;
    void Remove(TClientRecord* record);
    void KeepIdle(std::unique_ptr<TTcpConnection> connection);
    void ForgetGoneIdle();

    // Closes the next client record that is not being closed already; false if there is none.
    bool CloseFirstClient();
    // Ends what the data listener still serves beyond the records: idle connections and stray threads.
    void CloseStrays();
    void NotifyHost(int clientId, unsigned char notice);

    void Trace(const char* method, const char* format) const;
    void Trace(const char* method, const char* format, int first) const;
    void Trace(const char* method, const char* format, int first, int second) const;
    void Trace(const char* method, const char* format, int first, int second, int third) const;
    void ReportListenFailure(int port) const;

    std::vector<std::unique_ptr<TClientRecord>> clients_;
    TTcpListener requestListener_;
    TTcpListener dataListener_;
    int requestPort_;
    int dataPort_;
    RequestHandler handler_;
    void* hostData_;
    TTraceLog trace_;
    size_t queueLimit_; // bytes a client's queue may hold
    std::recursive_mutex lock_;
    TFanout fanout_; // the active clients' packing
    // Data connections that matched no client: open and idle until the data listener closes.
    std::vector<std::unique_ptr<TTcpConnection>> idleConnections_;
    // Threads no record holds any more (replaced data threads, threads that outlived their close wait).
    std::vector<std::shared_ptr<TServerClientThread>> strayThreads_;
    bool threadsLeftRunning_ = false;
    bool closed_ = false; // closed and not opened again
};
