#include "Dynlib.h"

#include <dlfcn.h>

TDynLib::~TDynLib() {
    Close();
}

bool TDynLib::Open(const std::string& name) {
    Close();
    // RTLD_NOW: a library with unresolved symbols fails here, not in the middle of a recording.
    handle_ = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        const char* reason = dlerror();
        error_ = reason != nullptr ? reason : "cannot load " + name;
        return false;
    }
    error_.clear();
    return true;
}

void TDynLib::Close() {
    // The library stays mapped: a thread that it could not end in time may still run its code.
    handle_ = nullptr;
}

void* TDynLib::Symbol(const char* name) const {
    return handle_ != nullptr ? dlsym(handle_, name) : nullptr;
}

std::string TDynLib::PlatformName(const std::string& base, int major) {
    return "lib" + base + ".so." + std::to_string(major);
}
