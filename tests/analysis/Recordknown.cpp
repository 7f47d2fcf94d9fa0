// Records the known experiment (Recordedarchive.h) into the archive at argv[1], for the tests of the
// command-line tool and the Python module.
#include "Recordedarchive.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s ARCHIVE\n", argv[0]);
        return 2;
    }
    std::filesystem::create_directories(argv[1]);
    analysis_test::TKnownExperiment().Record(argv[1]);
    return 0;
}
