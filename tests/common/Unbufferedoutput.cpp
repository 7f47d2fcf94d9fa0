// Linked into every Windows test program: standard output and error unbuffered from the start, so that
// ctest gets every line a test printed even when the test hangs and is killed or crashes.
#include <cstdio>

namespace {

const bool unbuffered = [] {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    return true;
}();

} // namespace
