// The trace sink on Windows: the debugger-output channel, one call per line.
#include "Tracesink.h"

#include <atomic>
#include <windows.h>

namespace {
std::atomic<TraceCapture> capture{nullptr};
}

bool TraceSinkIsUtf8() {
    return false;
}

void TraceSinkSetCapture(TraceCapture newCapture) {
    capture.store(newCapture);
}

void TraceSinkWrite(const char* line) {
    if (TraceCapture current = capture.load()) {
        current(line);
        return;
    }
    OutputDebugStringA(line);
}
