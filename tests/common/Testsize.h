// How large the heaviest tests run. NX_TEST_SIZE=small cuts their records, clients and seconds by about
// ten, for the runs where every step costs many times more (sanitizers, Wine); they go through the same
// paths all the same. Unset, or "full", runs them at full size.
#pragma once

#include <cstdlib>
#include <cstring>

class TTestSize {
public:
    static bool Small() {
        const char* size = std::getenv("NX_TEST_SIZE");
        return size != nullptr && std::strcmp(size, "small") == 0;
    }
    // `full` at full size, `small` at the small one.
    template <typename T> static T Pick(T full, T small) { return Small() ? small : full; }
};
