/*
 * Gives the process id as a fixed-width unsigned number, without Windows types.
 */
#include "Processid.h"

#include <windows.h>

uint32_t CurrentProcessNumber() {
    return static_cast<uint32_t>(GetCurrentProcessId());
}
