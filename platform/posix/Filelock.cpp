// File locks on Linux: flock(2), which belongs to the open file description; link(2) publishes a new file
// without replacing one that appeared meanwhile.
#include "Filelock.h"

#include <cerrno>
#include <cstring>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

bool LockOpenFile(std::FILE* file, std::string* reason) {
    int result;
    do
        result = flock(fileno(file), LOCK_EX);
    while (result != 0 && errno == EINTR);
    if (result != 0 && reason != nullptr)
        *reason = std::strerror(errno);
    return result == 0;
}

void UnlockOpenFile(std::FILE* file) {
    flock(fileno(file), LOCK_UN);
}

bool OpenFileIsAt(std::FILE* file, const std::string& path) {
    struct stat open, named;
    if (fstat(fileno(file), &open) != 0 || stat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool FlushOpenFile(std::FILE* file) {
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

bool PublishNewFile(const std::string& temporary, const std::string& path, bool* exists,
                    std::string* reason) {
    *exists = false;
    if (link(temporary.c_str(), path.c_str()) == 0)
        return true;
    const int error = errno;
    *exists = error == EEXIST;
    if (reason != nullptr)
        *reason = std::strerror(error);
    return false;
}
