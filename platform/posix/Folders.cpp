// Folders on Linux: stat(2) and mkdir(2).
#include "Folders.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

// stat follows symbolic links, so a link to a folder counts.
bool FolderExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Anything other than a folder counts, devices and sockets included.
bool FileExists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

// Creates one level only; a missing parent or an existing path is a failure.
bool CreateFolder(const std::string& path, std::string* reason) {
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    int error = errno;
    if (reason != nullptr)
        *reason = std::strerror(error);
    return false;
}
