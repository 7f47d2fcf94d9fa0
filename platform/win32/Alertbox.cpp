// The alert box on Windows: the system's message box, owned by no window, with a single OK button.
#include "Alertbox.h"

#include "Utf16.h"

#include <windows.h>

void ShowAlertBox(const std::string& caption, const std::string& text) {
    MessageBoxW(nullptr, Widen(text).c_str(), Widen(caption).c_str(), MB_OK);
}
