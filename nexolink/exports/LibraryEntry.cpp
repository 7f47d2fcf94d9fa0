// The library's entry routine: loading and unloading always succeed and do no work. Objects are created
// only by the create exports and released by the close exports.
#if defined(_WIN32)
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) {
    return TRUE;
}
#endif
