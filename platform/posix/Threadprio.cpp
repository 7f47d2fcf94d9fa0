// On Linux a thread's nice value is its own; one step above normal is one less than the current value.
#include "Threadprio.h"

#include <cerrno>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

void RaiseThreadPriority() {
    const auto thread = static_cast<id_t>(syscall(SYS_gettid));
    errno = 0;
    int current = getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return;
    // Unprivileged processes are refused (EACCES); the thread then runs at normal priority.
    (void)setpriority(PRIO_PROCESS, thread, current - 1);
}
