/* DS_: records two seconds of one torque channel (with speed and power) at 1000 samples per second into
   the archive at ARCHIVE, with an operator's mark after one second.
   Usage: ds_record ARCHIVE */
#include <nexolink.h>
#include <stdio.h>
#include <string.h>

enum { SAMPLE_SIZE = 57, SAMPLE_COUNT = 2000 };

/* One sample record: time, base value, temperature, speed, power (doubles), a spare byte and the event
   text, which the host leaves empty. */
static void FillSample(unsigned char* sample, double time) {
    const double torque = 40.0 * time, temperature = 21.5, speed = 1500.0 * time;
    const double power = torque * speed / 9549.0; /* kW from N*m and rpm */
    const double values[5] = {time, torque, temperature, speed, power};
    memset(sample, 0, SAMPLE_SIZE);
    memcpy(sample, values, sizeof values);
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ds_record ARCHIVE\n");
        return 2;
    }
    /* Sensor descriptor: kind torque and model 1 (byte 0), scale code 1 (byte 1), with speed and power
       (bytes 5-6). It must stay unchanged until the last DS_StopZapis. */
    static const unsigned char descriptor[8] = {0x01, 0x10, 0x07, 0, 0, 1, 0, 0};

    DS_Saver* saver = DS_CreateDSaver("Host guide example", argv[1], "1000", 0, 0);
    if (DS_CreateChannel(saver, 1, descriptor, 2.0, 100.0, 3000.0, 30.0, 1, 80.0f) != 0) {
        DS_Close(saver);
        return 1;
    }
    int event = 1; /* the host counts the events */
    DS_StartZapis(saver, event++);
    for (int i = 0; i < SAMPLE_COUNT; ++i) {
        unsigned char sample[SAMPLE_SIZE];
        FillSample(sample, i / 1000.0);
        if (DS_SaveToFile(saver, 1, sample) != 0)
            return 1;
        if (i == SAMPLE_COUNT / 2)
            DS_UstSobOperator(saver, event++); /* marks the newest sample */
    }
    DS_StopZapis(saver, event++); /* drains the table, writes the events and the contents row */
    DS_Close(saver);
    printf("ds_record: %d samples recorded under %s\n", SAMPLE_COUNT, argv[1]);
    return 0;
}
