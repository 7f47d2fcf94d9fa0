// Folders on Windows: the ANSI file functions, so that paths in the suite's code page work as they are.
#include "Folders.h"

#include <windows.h>

namespace {

std::string SystemText(DWORD error) {
    char text[512] = {};
    DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error,
                                  0, text, sizeof text, nullptr);
    while (length > 0 && (text[length - 1] == '\r' || text[length - 1] == '\n' || text[length - 1] == ' '))
        text[--length] = 0;
    return length > 0 ? std::string(text) : "error " + std::to_string(error);
}

} // namespace

bool FolderExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool FileExists(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

bool CreateFolder(const std::string& path, std::string* reason) {
    if (CreateDirectoryA(path.c_str(), nullptr))
        return true;
    DWORD error = GetLastError();
    if (reason != nullptr)
        *reason = SystemText(error);
    return false;
}
