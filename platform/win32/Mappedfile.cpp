// Mapped files on Windows: a read-only file mapping and MapViewOfFile. While a view is mapped the file
// cannot be cut short.
#include "Mappedfile.h"

#include "Utf16.h"

#include <algorithm>
#include <windows.h>

// One view at most is held at a time, while the file handle stays open across views until the
// destructor closes it.
struct TMappedFile::TImpl {
    HANDLE file = INVALID_HANDLE_VALUE;
    HANDLE mapping = nullptr;
    const void* view = nullptr;

    // Unmaps the view before closing its mapping, and leaves both null so that a second call does
    // nothing. The file handle is not touched.
    void Release() {
        if (view)
            UnmapViewOfFile(view);
        if (mapping)
            CloseHandle(mapping);
        view = nullptr;
        mapping = nullptr;
    }
};

// A failed open does not throw: the handle stays INVALID_HANDLE_VALUE, for which IsOpen gives
// false, Size -1, View null and Read 0. Write sharing lets another process go on writing the file.
TMappedFile::TMappedFile(const std::string& path) : impl_(std::make_unique<TImpl>()) {
    impl_->file = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TMappedFile::~TMappedFile() {
    impl_->Release();
    if (impl_->file != INVALID_HANDLE_VALUE)
        CloseHandle(impl_->file);
}

bool TMappedFile::IsOpen() const {
    return impl_->file != INVALID_HANDLE_VALUE;
}

int64_t TMappedFile::Size() const {
    LARGE_INTEGER size;
    return impl_->file != INVALID_HANDLE_VALUE && GetFileSizeEx(impl_->file, &size) ? size.QuadPart : -1;
}

// The returned pointer holds until the next View or the destructor, as each call first drops the
// earlier view, even when it then fails. At the end of the file, mapped is less than length.
const char* TMappedFile::View(int64_t offset, int64_t length, int64_t& mapped) {
    impl_->Release();
    mapped = 0;
    LARGE_INTEGER size;
    if (impl_->file == INVALID_HANDLE_VALUE || offset < 0 || length <= 0 ||
        !GetFileSizeEx(impl_->file, &size) || offset >= size.QuadPart)
        return nullptr;
    // A mapping of the file as it stands now; views start at the allocation granularity.
    impl_->mapping = CreateFileMappingW(impl_->file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!impl_->mapping)
        return nullptr;
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    // With a granularity of 65536, offset 70000 and length 1000 in a larger file, start is 65536
    // and end 71000: 5464 bytes are mapped, and the caller gets the address 4464 bytes in, with
    // mapped 1000.
    const int64_t start = offset - offset % system.dwAllocationGranularity;
    const int64_t end = std::min<int64_t>(offset + length, size.QuadPart);
    impl_->view = MapViewOfFile(impl_->mapping, FILE_MAP_READ, DWORD(uint64_t(start) >> 32),
                                DWORD(uint64_t(start) & 0xFFFFFFFFu), SIZE_T(end - start));
    if (!impl_->view) {
        impl_->Release();
        return nullptr;
    }
    mapped = end - offset;
    return static_cast<const char*>(impl_->view) + (offset - start);
}

bool TMappedFile::ViewCut() const {
    return false; // the system refuses to cut short a file while a view of it is mapped
}

// Reads at an explicit position and needs no view. A count below length means the end of the file
// or a failed read.
int64_t TMappedFile::Read(int64_t offset, char* buffer, int64_t length) const {
    int64_t done = 0;
    while (impl_->file != INVALID_HANDLE_VALUE && offset >= 0 && done < length) {
        OVERLAPPED at = {};
        at.Offset = DWORD(uint64_t(offset + done) & 0xFFFFFFFFu);
        at.OffsetHigh = DWORD(uint64_t(offset + done) >> 32);
        DWORD got = 0;
        // ReadFile counts in a DWORD, so a longer request is split into pieces of at most 1 GiB.
        const DWORD chunk = DWORD(std::min<int64_t>(length - done, 1 << 30));
        if (!ReadFile(impl_->file, buffer + done, chunk, &got, &at) || got == 0)
            break;
        done += got;
    }
    return done;
}
