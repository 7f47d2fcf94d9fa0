/*
 * Returns getpid's process id as an unsigned 32-bit number.
 */
#include "Processid.h"

#include <unistd.h>

uint32_t CurrentProcessNumber() {
    return static_cast<uint32_t>(getpid());
}
