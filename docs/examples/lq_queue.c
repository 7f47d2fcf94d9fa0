/* LQ_: a producer thread hands numbered records to the main thread through a long queue.
   The records are packed into blocks of up to 4092 bytes; the consumer splits each block again. */
#include <nexolink.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

enum { RECORD_COUNT = 1000, RECORD_SIZE = 8 };

static void* produce(void* queue) {
    for (int32_t number = 0; number < RECORD_COUNT; ++number) {
        unsigned char record[RECORD_SIZE] = {0};
        memcpy(record, &number, sizeof number);
        if (LQ_AddWithBlocking(queue, record, RECORD_SIZE) != 0)
            fprintf(stderr, "lq_queue: record %d lost, out of memory\n", (int)number);
    }
    /* Hands over the last, partly filled block; the consumer drains the queue and then gets 4. */
    LQ_DeferredCompletion(queue);
    return NULL;
}

int main(void) {
    LQ_Queue* queue = LQ_Create(4092);
    pthread_t producer;
    if (pthread_create(&producer, NULL, produce, queue) != 0)
        return 1;

    int32_t expected = 0;
    int elements = 0;
    void* element = NULL;
    while (LQ_Extract(queue, &element) == 0) {
        int32_t length;
        memcpy(&length, element, sizeof length);
        const unsigned char* payload = (const unsigned char*)element + sizeof length;
        for (int32_t at = 0; at + RECORD_SIZE <= length; at += RECORD_SIZE) {
            int32_t number;
            memcpy(&number, payload + at, sizeof number);
            if (number != expected) {
                fprintf(stderr, "lq_queue: record %d arrived where %d was due\n", (int)number, (int)expected);
                return 1;
            }
            ++expected;
        }
        ++elements;
        free(element); /* a taken element belongs to the consumer */
    }
    pthread_join(producer, NULL);
    LQ_Close(queue);

    printf("lq_queue: %d records in %d elements\n", (int)expected, elements);
    return expected == RECORD_COUNT ? 0 : 1;
}
