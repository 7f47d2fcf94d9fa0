// Library messages on Windows: the system's message box, on top of all windows and modal for the task.
#include "Librarymessage.h"

#include "Tracesink.h"

#include <string>
#include <windows.h>

void ShowLibraryMessage(const char* caption, const char* text) {
    const std::string line = std::string(caption) + ": " + text;
    TraceSinkWrite(line.c_str());
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR | MB_TOPMOST | MB_TASKMODAL);
}
