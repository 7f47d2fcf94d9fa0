// Folders on Windows: the ANSI file functions, so that paths in the suite's code page work as they are.
#include "Folders.h"

#include "Systemtext.h"

#include <windows.h>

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
