// Writes one experiment of known values into the archive at argv[1] through the DS_ exports, so that
// other readers of the archive can be checked against it.
#include "nexolink.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <archive root>\n", argv[0]);
        return 2;
    }
    DS_Saver* saver = DS_CreateDSaver("Проба 1", argv[1], "1000", 1, 0);
    const unsigned char example[8] = {0x12, 0x34, 0x56, 0, 0, 1, 0, 0};
    const unsigned char torque[8] = {0x03, 0xF0, 0x00, 0, 0, 0, 0, 0};
    DS_CreateChannel(saver, 1, example, 59.9, -2.5, 100.7, 2000.2, 10, 0.1f);
    DS_CreateChannel(saver, 3, torque, 1, 2, 3, 4, 5, 1.5f);
    DS_StartZapis(saver, 1);
    unsigned char sample[57] = {};
    DS_SaveToFile(saver, 1, sample);
    DS_StopZapis(saver, 2);
    DS_Close(saver);
    return 0;
}
