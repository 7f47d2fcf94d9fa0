/*
 * Raises the calling thread one step above normal priority; a refusal goes unreported.
 */
#include "Threadprio.h"

#include <windows.h>

void RaiseThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
}
