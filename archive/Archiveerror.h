// The error of the archive's readers and writers: a damaged, truncated or unwritable file.
#pragma once

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

// what() is "<file>: <problem>", so that every report names the file it is about.
class TArchiveError : public std::runtime_error {
public:
    TArchiveError(const std::string& file, const std::string& problem)
        : std::runtime_error(file + ": " + problem), file_(file), problem_(problem) {}

    const std::string& File() const { return file_; }
    const std::string& Problem() const { return problem_; }

    // The C library's text for the last failed call (errno), in brackets, to end a problem text.
    static std::string SystemReason() {
        return errno != 0 ? std::string(" (") + std::strerror(errno) + ")" : "";
    }

private:
    std::string file_;
    std::string problem_;
};
