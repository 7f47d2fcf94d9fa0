// Mapped files on Linux: mmap(2) of a read-only descriptor, the view's pages mapped at once.
//
// Another program may cut the file short while a view of it is read; the system then raises SIGBUS at the
// first page past the new end. Each view is entered in a small table that a SIGBUS handler consults: a
// fault inside a view maps a page of zeros in place of the lost one and marks the view cut, so that the
// reader sees zeros, learns of the cut and ends at the file's new end. Any other SIGBUS goes to the
// handler that was there before.
#include "Mappedfile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

#ifdef MAP_POPULATE
// Mapping the view's pages in one call costs less than taking a fault for each while the view is read.
constexpr int MapFlags = MAP_SHARED | MAP_POPULATE;
#else
constexpr int MapFlags = MAP_SHARED;
#endif

// The views mapped at one time that are guarded; a view that finds no free entry is mapped unguarded.
constexpr int GuardedViews = 64;

struct TGuardedView {
    std::atomic<uintptr_t> start{0};
    std::atomic<uintptr_t> end{0};
    std::atomic<bool> cut{false};
};

TGuardedView Guarded[GuardedViews];
struct sigaction PreviousBusAction;
std::once_flag HandlerInstalled;

void PassOn(int signal, siginfo_t* info, void* context) {
    if (PreviousBusAction.sa_flags & SA_SIGINFO) {
        if (PreviousBusAction.sa_sigaction) {
            PreviousBusAction.sa_sigaction(signal, info, context);
            return;
        }
    } else if (PreviousBusAction.sa_handler != SIG_DFL && PreviousBusAction.sa_handler != SIG_IGN) {
        PreviousBusAction.sa_handler(signal);
        return;
    }
    // The default action: it ends the process when the access repeats.
    sigaction(SIGBUS, &PreviousBusAction, nullptr);
}

void OnBusError(int signal, siginfo_t* info, void* context) {
    const uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
    const uintptr_t pageSize = uintptr_t(sysconf(_SC_PAGESIZE));
    for (TGuardedView& view : Guarded) {
        if (address < view.start.load() || address >= view.end.load())
            continue;
        view.cut.store(true);
        void* page = reinterpret_cast<void*>(address & ~(pageSize - 1));
        if (mmap(page, pageSize, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED)
            return; // the access repeats and reads zeros
    }
    PassOn(signal, info, context);
}

void InstallHandler() {
    struct sigaction action = {};
    action.sa_sigaction = OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, &PreviousBusAction);
}

TGuardedView* Guard(const void* view, size_t length) {
    std::call_once(HandlerInstalled, InstallHandler);
    for (TGuardedView& entry : Guarded) {
        uintptr_t free = 0;
        if (entry.start.compare_exchange_strong(free, reinterpret_cast<uintptr_t>(view))) {
            entry.cut.store(false);
            entry.end.store(reinterpret_cast<uintptr_t>(view) + length);
            return &entry;
        }
    }
    return nullptr;
}

void Unguard(TGuardedView* entry) {
    entry->end.store(0);
    entry->start.store(0);
}

} // namespace

struct TMappedFile::TImpl {
    int fd = -1;
    void* view = nullptr;
    size_t viewLength = 0;
    TGuardedView* guard = nullptr;

    void Release() {
        if (guard)
            Unguard(guard);
        guard = nullptr;
        if (view)
            munmap(view, viewLength);
        view = nullptr;
        viewLength = 0;
    }
};

TMappedFile::TMappedFile(const std::string& path) : impl_(std::make_unique<TImpl>()) {
    impl_->fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
}

TMappedFile::~TMappedFile() {
    impl_->Release();
    if (impl_->fd >= 0)
        close(impl_->fd);
}

bool TMappedFile::IsOpen() const {
    return impl_->fd >= 0;
}

int64_t TMappedFile::Size() const {
    struct stat info;
    return impl_->fd >= 0 && fstat(impl_->fd, &info) == 0 ? int64_t(info.st_size) : -1;
}

const char* TMappedFile::View(int64_t offset, int64_t length, int64_t& mapped) {
    impl_->Release();
    mapped = 0;
    struct stat info;
    if (impl_->fd < 0 || offset < 0 || length <= 0 || fstat(impl_->fd, &info) != 0 || offset >= info.st_size)
        return nullptr;
    const int64_t page = sysconf(_SC_PAGESIZE);
    const int64_t start = offset - offset % page;
    const int64_t end = std::min<int64_t>(offset + length, info.st_size);
    void* view = mmap(nullptr, size_t(end - start), PROT_READ, MapFlags, impl_->fd, off_t(start));
    if (view == MAP_FAILED)
        return nullptr;
    impl_->view = view;
    impl_->viewLength = size_t(end - start);
    impl_->guard = Guard(view, impl_->viewLength);
    mapped = end - offset;
    return static_cast<const char*>(view) + (offset - start);
}

bool TMappedFile::ViewCut() const {
    return impl_->guard && impl_->guard->cut.load();
}

int64_t TMappedFile::Read(int64_t offset, char* buffer, int64_t length) const {
    int64_t done = 0;
    while (impl_->fd >= 0 && offset >= 0 && done < length) {
        const ssize_t got = pread(impl_->fd, buffer + done, size_t(length - done), off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}
