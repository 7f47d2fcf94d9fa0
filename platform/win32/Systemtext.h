// The system's text for a Windows error code, for the messages of the platform services.
#pragma once

#include <windows.h>

#include <string>

inline std::string SystemText(DWORD error) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                                  text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = 0;
    return length > 0 ? std::string(text) : "error " + std::to_string(error);
}
