// What every platform's trace sink shares: the capture that tests install.
#include "Tracesink.h"

#include <atomic>

namespace {
std::atomic<TraceCapture> capture{nullptr};
}

void TraceSinkSetCapture(TraceCapture newCapture) {
    capture.store(newCapture);
}

void TraceSinkWrite(const char* line) {
    if (TraceCapture current = capture.load())
        current(line);
    else
        TraceSinkWriteToPlatform(line);
}

bool TraceSinkIsStandardError() {
    return capture.load() == nullptr && TraceSinkPlatformIsStandardError();
}
