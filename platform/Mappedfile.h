// A file read through a view mapped into memory, one view at a time: the bytes come straight from the
// system's file cache, without the copy a read makes. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

class TMappedFile {
public:
    // Opens the file for reading; IsOpen tells whether that worked.
    explicit TMappedFile(const std::string& path);
    ~TMappedFile(); // releases the view and closes
    TMappedFile(const TMappedFile&) = delete;
    TMappedFile& operator=(const TMappedFile&) = delete;

    bool IsOpen() const;
    // Maps up to `length` bytes from `offset` (any offset) and releases the view before. The view ends
    // at the file's end as it stands now, so that a file cut short since it was opened yields fewer bytes
    // rather than a view beyond its end. The bytes are valid until the next View or the destruction;
    // nullptr when nothing could be mapped, `mapped` then 0.
    const char* View(int64_t offset, int64_t length, int64_t& mapped);

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
