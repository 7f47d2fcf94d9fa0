// The trace sink on Linux: standard error by default, or the file or system log that NEXOLINK_TRACE
// names. Each line is one write(2), so lines of different threads never mix.
#include "Tracesink.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/uio.h>
#include <syslog.h>
#include <unistd.h>

namespace {

struct TSink {
    bool toSyslog = false;
    int fd = STDERR_FILENO;
};

const TSink& Sink() {
    static const TSink sink = [] {
        TSink chosen;
        const char* target = std::getenv("NEXOLINK_TRACE");
        if (target && std::strcmp(target, "syslog") == 0) {
            chosen.toSyslog = true;
        } else if (target && *target) {
            int fd = open(target, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
            if (fd >= 0)
                chosen.fd = fd; // kept open for the life of the process
        }
        return chosen;
    }();
    return sink;
}

} // namespace

bool TraceSinkIsUtf8() {
    return true;
}

bool TraceSinkPlatformIsStandardError() {
    return !Sink().toSyslog && Sink().fd == STDERR_FILENO;
}

void TraceSinkWriteToPlatform(const char* line) {
    const TSink& sink = Sink();
    if (sink.toSyslog) {
        syslog(LOG_USER | LOG_DEBUG, "%s", line);
        return;
    }
    iovec parts[2] = {{const_cast<char*>(line), std::strlen(line)}, {const_cast<char*>("\n"), 1}};
    // With O_APPEND or a terminal a single writev is one piece; a short write is not retried, as
    // retrying could split the line.
    (void)!writev(sink.fd, parts, 2);
}
