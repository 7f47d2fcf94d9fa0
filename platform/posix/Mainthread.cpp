#include "Mainthread.h"

#include <sys/syscall.h>
#include <unistd.h>

bool IsMainThread() {
    // The initial thread's id is the process id.
    return static_cast<pid_t>(syscall(SYS_gettid)) == getpid();
}
