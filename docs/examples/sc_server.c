/* SC_: a server on request port PORT (data port PORT + 10). A client that sends request 1 is made
   active through the main thread and then receives a numbered record every 10 ms. The server ends
   when a client has sent DISCONNECT (51), or after 30 seconds.
   Usage: sc_server PORT */
#include <nexolink.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { REQUEST_START = 1, CONNECTED = 50, DISCONNECT = 51, RECORD_SIZE = 12 };

struct Server {
    SC_Connector* connector;
    atomic_int finished;
    atomic_int goneClient; /* the client whose request side ended */
    int startedClients;    /* touched on the main thread only */
};

/* Runs on the main thread, inside NX_CheckSynchronize, while the client's request thread waits. */
static void NX_CALL NoteStartedClient(void* self) {
    struct Server* server = self;
    ++server->startedClients;
    printf("sc_server: client started, %d so far\n", server->startedClients);
}

/* Runs on the client's request thread. */
static void NX_CALL OnRequest(int clientId, void* hostData, const unsigned char* request, int requestLength,
                              unsigned char* reply, int* replyLength) {
    struct Server* server = hostData;
    *replyLength = 0;
    if (requestLength != 1)
        return;
    switch (request[0]) {
    case CONNECTED: /* under the connector's lock: no waiting for the main thread here */
        printf("sc_server: client %d connected\n", clientId);
        break;
    case DISCONNECT: /* the client's request side has ended; it is closed from the main thread, as
                        SC_ClientClose waits for this very thread */
        printf("sc_server: client %d disconnected\n", clientId);
        atomic_store(&server->goneClient, clientId);
        atomic_store(&server->finished, 1);
        break;
    case REQUEST_START: {
        BoundMethod note = {NoteStartedClient, server};
        SC_SynchronizeR(server->connector, clientId, note); /* makes the client active, then runs note */
        memcpy(reply, "started", 7);
        *replyLength = 7;
        break;
    }
    default:
        memcpy(reply, "unknown", 7);
        *replyLength = 7;
        break;
    }
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: sc_server PORT\n");
        return 2;
    }
    const int port = atoi(argv[1]);
    struct Server server = {NULL, 0, 0, 0};
    server.connector = SC_CreateConnector(port, OnRequest, &server, 0);
    SC_OpenConnector(server.connector);
    printf("sc_server: listening on ports %d and %d\n", port, port + 10);
    fflush(stdout);

    int32_t sent = 0;
    for (int elapsed = 0; !atomic_load(&server.finished) && elapsed < 30000; elapsed += 10) {
        NX_CheckSynchronize(10); /* the main thread's share of the work, at most 10 ms */
        if (SC_GetActiveClientCount(server.connector) == 0)
            continue;
        unsigned char record[RECORD_SIZE];
        const double value = sent * 0.5;
        memcpy(record, &sent, 4);
        memcpy(record + 4, &value, 8);
        if (SC_SendDataWithoutBlocking(server.connector, record, RECORD_SIZE) == 0)
            ++sent;
    }
    /* A long-running server closes every gone client so that it holds descriptors and threads for its
       live clients only. */
    if (atomic_load(&server.finished))
        SC_ClientClose(server.connector, atomic_load(&server.goneClient));
    SC_CloseConnector(server.connector);
    printf("sc_server: %d records sent\n", (int)sent);
    return atomic_load(&server.finished) ? 0 : 1;
}
