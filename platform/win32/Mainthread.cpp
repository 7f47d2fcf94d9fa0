#include "Mainthread.h"

#include <windows.h>

namespace {

// The thread that loads the library (or starts the program it is linked into): the process's initial
// thread, as the suite's programs load it at start-up.
const DWORD mainThreadId = GetCurrentThreadId();

} // namespace

bool IsMainThread() {
    return GetCurrentThreadId() == mainThreadId;
}
