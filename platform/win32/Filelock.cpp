// File locks on Windows: LockFileEx on the C run-time file's handle. A file that the C run-time has open
// cannot be renamed by anyone, so the name always names the open file. MoveFileExA without the replace flag
// publishes a new file only if none has the name.
#include "Filelock.h"
#include "Systemtext.h"

#include <io.h>
#include <string>
#include <windows.h>

namespace {

HANDLE HandleOf(std::FILE* file) {
    return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
}

} // namespace

bool LockOpenFile(std::FILE* file, std::string* reason) {
    OVERLAPPED whole = {};
    if (LockFileEx(HandleOf(file), LOCKFILE_EXCLUSIVE_LOCK, 0, MAXDWORD, MAXDWORD, &whole))
        return true;
    if (reason != nullptr)
        *reason = SystemText(GetLastError());
    return false;
}

void UnlockOpenFile(std::FILE* file) {
    OVERLAPPED whole = {};
    UnlockFileEx(HandleOf(file), 0, MAXDWORD, MAXDWORD, &whole);
}

bool OpenFileIsAt(std::FILE*, const std::string&) {
    return true;
}

std::FILE* CreateTemporaryBeside(const std::string& path, std::string* temporary, std::string* reason) {
    const size_t end = path.find_last_of("\\/");
    const std::string folder = end == std::string::npos ? "." : path.substr(0, end + 1);
    char name[MAX_PATH + 16] = {};
    // A name of the form "nxXXXX.tmp", created empty by the system so that no other process takes it.
    if (GetTempFileNameA(folder.c_str(), "nx", 0, name) == 0) {
        if (reason != nullptr)
            *reason = SystemText(GetLastError());
        return nullptr;
    }
    std::FILE* file = std::fopen(name, "wb");
    if (file == nullptr) {
        if (reason != nullptr)
            *reason = SystemText(GetLastError());
        DeleteFileA(name);
        return nullptr;
    }
    *temporary = name;
    return file;
}

bool FlushOpenFile(std::FILE* file) {
    return std::fflush(file) == 0 && FlushFileBuffers(HandleOf(file));
}

bool PublishNewFile(const std::string& temporary, const std::string& path, bool* exists,
                    std::string* reason) {
    *exists = false;
    if (MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    const DWORD error = GetLastError();
    *exists = error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS;
    if (reason != nullptr)
        *reason = SystemText(error);
    return false;
}
