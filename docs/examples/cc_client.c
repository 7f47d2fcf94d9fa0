/* CC_: a client of sc_server. It asks for the stream (request 1), takes 20 records, hands the first one
   to its main thread, then ends the link in order (DISCONNECT) and closes.
   Usage: cc_client HOST PORT */
#include <nexolink.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { REQUEST_START = 1, DISCONNECT = 51, RECORD_SIZE = 12, WANTED = 20 };

struct Client {
    CC_Connector* connector;
    atomic_int records;
    atomic_int dropped;
    int32_t firstNumber; /* written on the handler thread before the main thread reads it */
};

/* Runs on the main thread, inside NX_CheckSynchronize, while the handler thread waits. */
static void NX_CALL ShowFirstRecord(void* self) {
    struct Client* client = self;
    printf("cc_client: first record %d reached the main thread\n", (int)client->firstNumber);
}

/* Runs on the connector's handler thread for every record; the server's drop notice comes on the
   data connection's event thread instead. */
static void NX_CALL OnData(void* hostData, const unsigned char* record, int length) {
    struct Client* client = hostData;
    if (length == 3 && record[0] == DISCONNECT) {
        atomic_store(&client->dropped, 1);
        return;
    }
    if (length != RECORD_SIZE)
        return;
    if (atomic_fetch_add(&client->records, 1) == 0) {
        memcpy(&client->firstNumber, record, 4);
        BoundMethod show = {ShowFirstRecord, client};
        CC_Synchronize(client->connector, show);
    }
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: cc_client HOST PORT\n");
        return 2;
    }
    struct Client client = {NULL, 0, 0, 0};
    client.connector = CC_CreateConnector(argv[1], atoi(argv[2]), OnData, &client, 0);
    if (CC_OpenConnector(client.connector) != 0) {
        fprintf(stderr, "cc_client: no server at %s port %s\n", argv[1], argv[2]);
        CC_CloseConnector(client.connector);
        return 1;
    }

    unsigned char reply[100];
    int replyLength = 0;
    int result = CC_SendRequest(client.connector, REQUEST_START, reply, &replyLength);
    if (result != 0) {
        fprintf(stderr, "cc_client: request failed (%d)\n", result);
        CC_CloseConnector(client.connector);
        return 1;
    }
    printf("cc_client: server replied \"%.*s\"\n", replyLength, (const char*)reply);

    for (int elapsed = 0; atomic_load(&client.records) < WANTED && elapsed < 10000; elapsed += 10)
        NX_CheckSynchronize(10);
    const int received = atomic_load(&client.records);

    CC_SendRequest(client.connector, DISCONNECT, reply, &replyLength); /* the server closes, no reply */
    CC_CloseConnector(client.connector);                               /* the handle is gone now */
    printf("cc_client: %d records received\n", received);
    return received >= WANTED ? 0 : 1;
}
