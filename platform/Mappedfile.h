// A file read through a view mapped into memory, one view at a time: the bytes come straight from the
// system's file cache, without the copy a read makes. A long forward pass reads copies instead (Read):
// mapping and releasing its blocks one by one costs more than copying them. Paths are UTF-8.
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
    // The file's length now, in bytes; -1 when it cannot be told.
    int64_t Size() const;
    // Maps up to `length` bytes from `offset` (any offset) and releases the view before. The view ends
    // at the file's end as it stands now, so that a file cut short since it was opened yields fewer bytes
    // rather than a view beyond its end. The bytes are valid until the next View or the destruction;
    // nullptr when nothing could be mapped, `mapped` then 0.
    const char* View(int64_t offset, int64_t length, int64_t& mapped);
    // True when another program cut the file short under the current view after it was mapped. Reading
    // the view past the file's new end then yields zeros instead of ending the process; a new View ends
    // at the new end.
    bool ViewCut() const;
    // Copies up to `length` bytes from `offset` into `buffer`, independent of the view; the bytes read,
    // fewer at the file's end as it stands now, 0 at or past it or on an error.
    int64_t Read(int64_t offset, char* buffer, int64_t length) const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> impl_;
};
