// File locks on Linux: flock(2), which belongs to the open file description; link(2) publishes a new file
// without replacing one that appeared meanwhile.
#include "Filelock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

// Blocks until the lock is granted. A second open of the same file is a separate owner even within
// one process, so it waits too.
bool LockOpenFile(std::FILE* file, std::string* reason) {
    int result;
    // A signal handler can interrupt the wait with EINTR, which is no refusal, so the call is
    // repeated.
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

// Device and inode together identify a file, so this turns false once the path is removed or
// another file is renamed over it; a failed stat also gives false.
bool OpenFileIsAt(std::FILE* file, const std::string& path) {
    struct stat open, named;
    if (fstat(fileno(file), &open) != 0 || stat(path.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

std::FILE* CreateTemporaryBeside(const std::string& path, std::string* temporary, std::string* reason) {
    // mkstemp would give the file mode 0600; the table must keep the permissions the user's umask gives.
    static std::atomic<unsigned> counter{0};
    int fd = -1;
    std::string name;
    // For path "t.dat" in process 120 the first name is "t.dat.120-0.tmp". O_EXCL refuses a name
    // already taken, and the next try uses the next counter value.
    for (int tries = 0; fd < 0 && tries < 100; ++tries) {
        name = path + "." + std::to_string(getpid()) + "-" + std::to_string(counter++) + ".tmp";
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    std::FILE* file = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        // errno is read before close and unlink can overwrite it.
        if (reason != nullptr)
            *reason = std::strerror(errno);
        if (fd >= 0) {
            close(fd);
            unlink(name.c_str());
        }
        return nullptr;
    }
    *temporary = name;
    return file;
}

// fflush must come first: fsync writes out only what has already left the stdio buffer.
bool FlushOpenFile(std::FILE* file) {
    return std::fflush(file) == 0 && fsync(fileno(file)) == 0;
}

// The temporary name remains either way; after success both names lead to the same file.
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
