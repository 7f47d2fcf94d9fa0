// The trace sink on Windows: the debugger-output channel, one call per line.
#include "Tracesink.h"

#include <windows.h>

bool TraceSinkIsUtf8() {
    return false;
}

bool TraceSinkPlatformIsStandardError() {
    return false;
}

void TraceSinkWriteToPlatform(const char* line) {
    OutputDebugStringA(line);
}
