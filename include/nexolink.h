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
 * The library checks no handle and keeps no global state: a handle is valid until its close function.
 * int is signed 32-bit; multi-byte values in buffers are little-endian. 0 means success in every family.
 * No function raises an exception or ends the host process.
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

/* Creates a server for request port `port` and data port port + 10; not listening yet. */
NX_API SC_Connector *NX_CALL SC_CreateConnector(int port, RequestHandler handler, void *hostData,
                                                unsigned char trace);
/* Starts listening on both ports. */
NX_API void NX_CALL SC_OpenConnector(SC_Connector *connector);
/* Queues a copy of the record, packed into 4092-byte blocks, for every active client; 1 out of memory. */
NX_API int NX_CALL SC_SendDataWithBlocking(SC_Connector *connector, const void *data, int length);
/* Queues a copy of the record as a frame of its own for every active client; 1 out of memory. */
NX_API int NX_CALL SC_SendDataWithoutBlocking(SC_Connector *connector, const void *data, int length);
/* Makes the client active, then runs the method on the host's main thread and waits for it. */
NX_API void NX_CALL SC_SynchronizeR(SC_Connector *connector, int clientId, BoundMethod method);
/* Closes every client and both listeners and releases the connector; returns 0. The handle is invalid
   afterwards. */
NX_API int NX_CALL SC_CloseConnector(SC_Connector *connector);
/* Makes the client active: it receives the records sent from now on. Returns 0. */
NX_API int NX_CALL SC_ClientStart(SC_Connector *connector, int clientId);
/* Makes the client inactive and drops what is queued for it; returns the number of active clients left. */
NX_API int NX_CALL SC_ClientStop(SC_Connector *connector, int clientId);
/* Ends the client's threads and connections and removes it. */
NX_API void NX_CALL SC_ClientClose(SC_Connector *connector, int clientId);
/* Number of active clients. */
NX_API int NX_CALL SC_GetClientCount(SC_Connector *connector);
/* Number of active clients. */
NX_API int NX_CALL SC_GetActiveClientCount(SC_Connector *connector);

/* ---- CC_: client connector ---------------------------------------------------------------------- */

/* Creates a client for server `host` (at most 199 characters), request port `port`, data port port + 10. */
NX_API CC_Connector *NX_CALL CC_CreateConnector(const char *host, int port, DataHandler handler,
                                                void *hostData, unsigned char trace);
/* Opens both connections; 0 both were started, 1 opening failed. */
NX_API int NX_CALL CC_OpenConnector(CC_Connector *connector);
/* Sends a one-byte request and takes the reply (at most 100 bytes) into reply, its
   length into *replyLength. 0 replied; 1 not ready or failed; 2 no reply within 3000 ms. */
NX_API int NX_CALL CC_SendRequest(CC_Connector *connector, unsigned char request, unsigned char *reply,
                                  int *replyLength);
/* Runs the method on the host's main thread and waits for it. */
NX_API void NX_CALL CC_Synchronize(CC_Connector *connector, BoundMethod method);
/* Closes both connections and ends the handler thread; returns 0. */
NX_API int NX_CALL CC_CloseConnector(CC_Connector *connector);

/* ---- DS_: data saver ---------------------------------------------------------------------------- */

/* Creates a saver for the archive at `archiveRoot` with the experiment's comment and recording rate text.
   Texts are UTF-8 on Linux and Windows-1251 on Windows. */
NX_API DS_Saver *NX_CALL DS_CreateDSaver(const char *comment, const char *archiveRoot, const char *rateText,
                                         unsigned char speedPowerPrecision, unsigned char trace);
/* Creates the channel of slot 1..4 from the sensor descriptor and its ranges; 0 created, -1 bad slot. */
NX_API int NX_CALL DS_CreateChannel(DS_Saver *saver, int slot, const void *descriptor, double timeRange,
                                    double baseRange, double speedRange, double powerRange, int averaging,
                                    float baseLimit);
/* Creates the experiment's folders and tables and starts every channel's disk writer. */
NX_API void NX_CALL DS_StartZapis(DS_Saver *saver, int eventNumber);
/* Hands one 57-byte sample record to the slot's channel; 0 done, -1 no channel in that slot. */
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

/* Creates a queue whose packed blocks hold up to `capacity` bytes. */
NX_API LQ_Queue *NX_CALL LQ_Create(int capacity);
/* Packed add: appends the record to the pending block, handing the block over first if it would overflow.
   0 queued; 1 out of memory (the record is dropped). */
NX_API int NX_CALL LQ_AddWithBlocking(LQ_Queue *queue, const void *data, int length);
/* Direct add: the record becomes an element of its own at once. 0 queued; 1 out of memory. */
NX_API int NX_CALL LQ_AddWithoutBlocking(LQ_Queue *queue, const void *data, int length);
/* Waits for the next element: 0 taken (stored in *element); 4 the queue is completed (*element = NULL). */
NX_API int NX_CALL LQ_Extract(LQ_Queue *queue, void **element);
/* Takes the next element without waiting: 0 taken; 1 the list is empty; 4 completion was requested. */
NX_API int NX_CALL LQ_ExtractPrepared(LQ_Queue *queue, void **element);
/* Copies sourceLength bytes into the newest record at offset, then copyLength bytes of it into copy. */
NX_API void NX_CALL LQ_UpdateLastElement(LQ_Queue *queue, int offset, const void *source, int sourceLength,
                                         void *copy, int copyLength);
/* Copies copyLength bytes of the newest record into copy. */
NX_API void NX_CALL LQ_GetLastElement(LQ_Queue *queue, void *copy, int copyLength);
/* Stops the queue now: nothing more is handed out. */
NX_API void NX_CALL LQ_InstantlyCompletion(LQ_Queue *queue);
/* Hands over the pending block and lets the consumer drain the queue; 1 out of memory. */
NX_API int NX_CALL LQ_DeferredCompletion(LQ_Queue *queue);
/* Releases every queued element and the pending block; completion stays as it was. */
NX_API void NX_CALL LQ_ClearList(LQ_Queue *queue);
/* Releases what is queued and destroys the queue; the handle is invalid afterwards. */
NX_API void NX_CALL LQ_Close(LQ_Queue *queue);

/* ---- Main-thread dispatch ----------------------------------------------------------------------- */

/* Runs, on the calling (main) thread, every method queued by SC_SynchronizeR and CC_Synchronize, waiting
   up to timeoutMs for the first; returns how many ran. The host's main thread calls it from its loop. */
NX_API int NX_CALL NX_CheckSynchronize(int timeoutMs);

#ifdef __cplusplus
}
#endif

#endif /* NEXOLINK_H */
