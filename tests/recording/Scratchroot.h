// An archive root of the test's own, removed with everything in it.
#pragma once

#include <filesystem>
#include <random>
#include <string>

class TScratchRoot {
public:
    TScratchRoot() {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("nx-recording-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(path_);
    }
    ~TScratchRoot() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TScratchRoot(const TScratchRoot&) = delete;
    TScratchRoot& operator=(const TScratchRoot&) = delete;

    std::string Path() const { return path_.string(); }
    // The root with the platform's separator at its end.
    std::string PathWithSeparator() const { return (path_ / "").string(); }

private:
    std::filesystem::path path_;
};
