// A file written whole or not at all: the writer fills a temporary file in the same folder, and Commit
// renames it over the target. Without Commit (an error, an exception) the temporary file is removed and the
// target is left as it was.
#pragma once

#include <string>

class TReplacedFile {
public:
    explicit TReplacedFile(const std::string& target);
    ~TReplacedFile();
    TReplacedFile(const TReplacedFile&) = delete;
    TReplacedFile& operator=(const TReplacedFile&) = delete;

    // Where to write.
    const std::string& TemporaryPath() const { return temporary_; }
    // Renames the temporary file to the target. TArchiveError naming the target when that fails.
    void Commit();

private:
    std::string target_;
    std::string temporary_;
    bool committed_ = false;
};
