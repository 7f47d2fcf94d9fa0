/*
 * Lets a writer fill a hidden, randomly named sibling of the target, which is then either renamed
 * or deleted.
 */
#include "Replacedfile.h"

#include "Archiveerror.h"

#include <filesystem>
#include <random>

namespace fs = std::filesystem;

TReplacedFile::TReplacedFile(const std::string& target) : target_(target) {
    std::random_device random;
    const fs::path path(target);
    temporary_ = (path.parent_path() / ("." + path.filename().string() + ".part-" + std::to_string(random())))
                     .string();
}

TReplacedFile::~TReplacedFile() {
    if (committed_)
        return;
    // The error code keeps the destructor from throwing.
    std::error_code ignored;
    fs::remove(temporary_, ignored);
}

void TReplacedFile::Commit() {
    std::error_code error;
    fs::rename(temporary_, target_, error);
    if (error)
        throw TArchiveError(target_, "cannot be written: " + error.message());
    // Set only after the rename, so a failed Commit still gets its temporary file removed.
    committed_ = true;
}
