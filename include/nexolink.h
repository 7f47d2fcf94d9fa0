/*
 * Nexolink: the measuring suite's connection, recording and queue library.
 *
 * Four families of plain C functions, each a thin layer over one object:
 *   SC_  server connector  - serves client programs over TCP (request port P, data port P + 10)
 *   CC_  client connector  - connects to such a server, sends requests, receives the data stream
 *   DS_  data saver        - records an experiment of up to four channels into the archive
 *   LQ_  long queue        - a blocking queue of variable-length byte records
 *
 * A create function returns an opaque handle; every other function of the family takes it first.
 * The library keeps no global state: a handle is valid until its close function. A null handle, or a null
 * pointer that a function would follow, is refused: the function writes the line
 * "<function>: Нулевой указатель, вызов отклонен" and returns its failure.
 * int is signed 32-bit; multi-byte values in buffers are little-endian. 0 means success in every family.
 * No function raises an exception or ends the host process. When the system fails a function unexpectedly
 * (out of memory, a platform service), the function writes one line "Nexolink: <function>: <reason>" to
 * standard error and returns the failure given with it below ("else" in each list): create functions
 * return NULL, counts 0.
 */
#ifndef NEXOLINK_H
#define NEXOLINK_H

#include <stdint.h>

#if defined(_WIN32)
#define NX_CALL __cdecl
#else
#define NX_CALL
#endif

#if defined(NEXOLINK_BUILDING) && !defined(_WIN32)
#define NX_API __attribute__((visibility("default")))
#else
#define NX_API /* the Windows DLL exports through its .def file */
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct SC_Connector SC_Connector; /* server connector handle */
typedef struct CC_Connector CC_Connector; /* client connector handle */
typedef struct DS_Saver DS_Saver;         /* data saver handle */
typedef struct LQ_Queue LQ_Queue;         /* long queue handle */

/* The server's host function: a request (or the notices 50 connected / 51 disconnected) of one client.
   It may write up to the reply space of its case into reply and must set *replyLength (0 sends nothing). */
typedef void(NX_CALL *RequestHandler)(int clientId, void *hostData, const unsigned char *request,
                                      int requestLength, unsigned char *reply, int *replyLength);

/* The client's host function: one received data record (valid during the call), or the 3 bytes 51, 1, 0
   when the server dropped the data connection. */
typedef void(NX_CALL *DataHandler)(void *hostData, const unsigned char *record, int length);

/* A method of a host object, run on the host's main thread: code(data). Passed by value. */
typedef struct BoundMethod {
    void(NX_CALL *code)(void *self);
    void *data;
} BoundMethod;

/* ---- SC_: server connector ---------------------------------------------------------------------- */

/* Creates a server for request port `port` and data port port + 10; not listening yet. NULL: failed. */
NX_API SC_Connector *NX_CALL SC_CreateConnector(int port, RequestHandler handler, void *hostData,
                                                unsigned char trace);
/* Starts listening on both ports. 0 both listen; 1 a port could not be listened on (the other may listen;
   one line per such port on standard error), else 1. */
NX_API int NX_CALL SC_OpenConnector(SC_Connector *connector);
/* Queues a copy of the record, packed into 4092-byte blocks, for every active client. The result of the
   last client's add: 0 queued, also when no client is active; 1 out of memory or a negative length for the
   last active client (an earlier client's failure is not seen); else 1. */
NX_API int NX_CALL SC_SendDataWithBlocking(SC_Connector *connector, const void *data, int length);
/* Queues a copy of the record as a frame of its own for every active client; results as above. */
NX_API int NX_CALL SC_SendDataWithoutBlocking(SC_Connector *connector, const void *data, int length);
/* Makes the client active, then runs the method on the host's main thread and waits for it. An unknown
   client: nothing is run. */
NX_API void NX_CALL SC_SynchronizeR(SC_Connector *connector, int clientId, BoundMethod method);
/* Closes every client and both listeners and releases the connector; returns 0, else 0. The handle is
   invalid afterwards. */
NX_API int NX_CALL SC_CloseConnector(SC_Connector *connector);
/* Makes the client active: it receives the records sent from now on. Returns 0, also for an unknown
   client; else 0. */
NX_API int NX_CALL SC_ClientStart(SC_Connector *connector, int clientId);
/* Makes the client inactive and drops what is queued for it; returns the number of active clients left
   (also for an unknown client), else 0. */
NX_API int NX_CALL SC_ClientStop(SC_Connector *connector, int clientId);
/* Ends the client's threads and connections and removes it; an unknown client: nothing happens. */
NX_API void NX_CALL SC_ClientClose(SC_Connector *connector, int clientId);
/* Number of active clients (not of all registered ones), else 0. */
NX_API int NX_CALL SC_GetClientCount(SC_Connector *connector);
/* Number of active clients, as SC_GetClientCount, else 0. */
NX_API int NX_CALL SC_GetActiveClientCount(SC_Connector *connector);

/* ---- CC_: client connector ---------------------------------------------------------------------- */

/* Creates a client for server `host` (at most 199 characters), request port `port`, data port port + 10;
   not connected yet. NULL: failed. */
NX_API CC_Connector *NX_CALL CC_CreateConnector(const char *host, int port, DataHandler handler,
                                                void *hostData, unsigned char trace);
/* Opens both connections. 0 the request connection was made and the data connection started (a failed
   identifier exchange shows later, as CC_SendRequest's 1); 1 the request connection could not be made or
   the data connection not started; else 1. */
NX_API int NX_CALL CC_OpenConnector(CC_Connector *connector);
/* Sends a one-byte request and takes the reply (at most 100 bytes) into reply, its length into
   *replyLength. 0 replied (*replyLength 0: the server closed the connection); 1 not connected, or the
   request could not be written or the reply read; 2 no reply within 3000 ms; else 1. *replyLength is set
   only with 0. */
NX_API int NX_CALL CC_SendRequest(CC_Connector *connector, unsigned char request, unsigned char *reply,
                                  int *replyLength);
/* Runs the method on the host's main thread and waits for it. */
NX_API void NX_CALL CC_Synchronize(CC_Connector *connector, BoundMethod method);
/* Closes both connections, ends the handler thread and releases the connector; returns 0, else 0. The
   handle is invalid afterwards. */
NX_API int NX_CALL CC_CloseConnector(CC_Connector *connector);

/* ---- DS_: data saver ---------------------------------------------------------------------------- */

/* Creates a saver for the archive at `archiveRoot` with the experiment's comment and recording rate text.
   Texts are UTF-8 on Linux and Windows-1251 on Windows. NULL: failed. */
NX_API DS_Saver *NX_CALL DS_CreateDSaver(const char *comment, const char *archiveRoot, const char *rateText,
                                         unsigned char speedPowerPrecision, unsigned char trace);
/* Creates the channel of slot 1..4 from the sensor descriptor and its ranges, replacing a channel of the
   slot that is not recording. 0 created; 1 the slot's channel is recording (it stays as it is); -1 a slot
   outside 1..4; else 1. */
NX_API int NX_CALL DS_CreateChannel(DS_Saver *saver, int slot, const void *descriptor, double timeRange,
                                    double baseRange, double speedRange, double powerRange, int averaging,
                                    float baseLimit);
/* Creates the experiment's folders and tables and starts every channel's disk writer. A folder that cannot
   be created, or a channel that cannot start, is reported on standard error; that recording does not
   start. */
NX_API void NX_CALL DS_StartZapis(DS_Saver *saver, int eventNumber);
/* Hands one 57-byte sample record to the slot's channel; 0 done (a channel not recording ignores it),
   -1 no channel in that slot or a slot outside 1..4; else -1. */
NX_API int NX_CALL DS_SaveToFile(DS_Saver *saver, int slot, const void *sample);
/* Marks a pause. */
NX_API void NX_CALL DS_PriostZapis(DS_Saver *saver, int eventNumber);
/* Marks the resumption after a pause. */
NX_API void NX_CALL DS_ProdolZapis(DS_Saver *saver, int eventNumber);
/* Ends the experiment: drains the tables, writes the event lists and the contents row. */
NX_API void NX_CALL DS_StopZapis(DS_Saver *saver, int eventNumber);
/* Marks an operator's event. */
NX_API void NX_CALL DS_UstSobOperator(DS_Saver *saver, int eventNumber);
/* Destroys the saver and its channels; the handle is invalid afterwards. */
NX_API void NX_CALL DS_Close(DS_Saver *saver);

/* ---- LQ_: long queue ---------------------------------------------------------------------------- */
/* An element is one malloc'd block: a 32-bit length L, then L payload bytes. Whoever takes an element out
   owns it and releases it with free(). Block capacities above 5000 bytes and packed records longer than
   5000 bytes are accepted: the pending storage grows to hold them. */

/* Creates a queue whose packed blocks hold up to `capacity` bytes. NULL: failed. */
NX_API LQ_Queue *NX_CALL LQ_Create(int capacity);
/* Packed add: appends the record to the pending block, handing the block over first if it would overflow.
   0 queued; 1 out of memory or a negative length (the record is dropped); else 1. */
NX_API int NX_CALL LQ_AddWithBlocking(LQ_Queue *queue, const void *data, int length);
/* Direct add: the record becomes an element of its own at once. 0 queued; 1 out of memory or a negative
   length; else 1. */
NX_API int NX_CALL LQ_AddWithoutBlocking(LQ_Queue *queue, const void *data, int length);
/* Waits for the next element: 0 taken (stored in *element); 4 the queue is completed, instantly or deferred
   and drained (*element = NULL); else 4. */
NX_API int NX_CALL LQ_Extract(LQ_Queue *queue, void **element);
/* Takes the next element without waiting: 0 taken; 1 the list is empty; 4 completion was requested, either
   kind, even with elements left (*element = NULL with 1 and 4); else 4. */
NX_API int NX_CALL LQ_ExtractPrepared(LQ_Queue *queue, void **element);
/* Copies sourceLength bytes into the newest record at offset, then copyLength bytes of it into copy. */
NX_API void NX_CALL LQ_UpdateLastElement(LQ_Queue *queue, int offset, const void *source, int sourceLength,
                                         void *copy, int copyLength);
/* Copies copyLength bytes of the newest record into copy. */
NX_API void NX_CALL LQ_GetLastElement(LQ_Queue *queue, void *copy, int copyLength);
/* Stops the queue now: nothing more is handed out. */
NX_API void NX_CALL LQ_InstantlyCompletion(LQ_Queue *queue);
/* Hands over the pending block and lets the consumer drain the queue. 0 done; 1 out of memory (the pending
   block is lost, completion is requested all the same); else 1. */
NX_API int NX_CALL LQ_DeferredCompletion(LQ_Queue *queue);
/* Releases every queued element and the pending block; completion stays as it was. */
NX_API void NX_CALL LQ_ClearList(LQ_Queue *queue);
/* Releases what is queued and destroys the queue; the handle is invalid afterwards. */
NX_API void NX_CALL LQ_Close(LQ_Queue *queue);

/* ---- Main-thread dispatch ----------------------------------------------------------------------- */

/* Runs, on the calling (main) thread, every method queued by SC_SynchronizeR and CC_Synchronize, waiting
   up to timeoutMs for the first; returns how many ran, else 0. The host's main thread calls it from its
   loop. */
NX_API int NX_CALL NX_CheckSynchronize(int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif /* NEXOLINK_H */
