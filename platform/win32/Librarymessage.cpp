// Library messages on Windows: the system's message box, on top of all windows and modal for the task,
// shown by a thread of its own, so that the thread that reports (a disk writer) goes on while the box waits
// for the user. The box's thread holds a reference to the library, so that the host may unload it meanwhile.
#include "Librarymessage.h"

#include "Tracesink.h"

#include <string>
#include <windows.h>

namespace {

struct TBox {
    std::string caption;
    std::string text;
    HMODULE library = nullptr;
};

DWORD WINAPI ShowBox(void* parameter) {
    TBox* box = static_cast<TBox*>(parameter);
    MessageBoxA(nullptr, box->text.c_str(), box->caption.c_str(),
                MB_OK | MB_ICONERROR | MB_TOPMOST | MB_TASKMODAL);
    HMODULE library = box->library;
    delete box;
    if (library != nullptr)
        FreeLibraryAndExitThread(library, 0);
    return 0;
}

} // namespace

void ShowLibraryMessage(const char* caption, const char* text) {
    const std::string line = std::string(caption) + ": " + text;
    TraceSinkWrite(line.c_str());
    TBox* box = new TBox{caption, text, nullptr};
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ShowBox),
                       &box->library);
    HANDLE thread = CreateThread(nullptr, 0, &ShowBox, box, 0, nullptr);
    if (thread != nullptr) {
        CloseHandle(thread);
        return;
    }
    // No thread for the box: the report is not worth losing the library's reference over.
    if (box->library != nullptr)
        FreeLibrary(box->library);
    delete box;
}
