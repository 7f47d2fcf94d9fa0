// Mapped files on Linux: mmap(2) of a read-only descriptor, the view's pages mapped at once.
#include "Mappedfile.h"

#include <algorithm>
#include <fcntl.h>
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

} // namespace

struct TMappedFile::TImpl {
    int fd = -1;
    void* view = nullptr;
    size_t viewLength = 0;

    void Release() {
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
    mapped = end - offset;
    return static_cast<const char*>(view) + (offset - start);
}
